// Zarv.cs: a C# binding of the zarv_dll library (.NET Framework, .NET and
// Mono). It hides what goes wrong most easily when a host declares the
// fourteen exports itself:
//   - the calling convention: Winapi, which is __stdcall on 32-bit Windows
//     (the library's convention there) and the platform's default elsewhere;
//   - the integer sizes: int where the interface has 32 bits, short where it
//     has 16 (a C long is 64 bits on 64-bit Linux; C# long is always 64);
//   - the output buffers: byte arrays of the room each output needs (17, 9,
//     7 and 21 bytes), read up to their NUL as the library's bytes, never as
//     UTF-16;
//   - the object handles: SafeHandles, so an object is destroyed exactly once,
//     also when a host forgets Dispose, and never while a call uses it.
// File names are passed as the platform's 8-bit text (the ANSI code page on
// Windows, UTF-8 elsewhere), as the library's file-open call takes them.
//
// Licensed under the MIT License, like the library.
using System;
using System.Runtime.InteropServices;
using Microsoft.Win32.SafeHandles;

namespace Zarv
{
    /// <summary>The fourteen exports, declared as the library exports them.</summary>
    public static class Native
    {
        /// <summary>zarv_dll.dll on Windows; libzarv_dll.so(.1) elsewhere.</summary>
        public const string Library = "zarv_dll";

        // Room, terminating NUL included, of each output text.
        public const int DataNameSize = 17;
        public const int HeaderFieldSize = 9;
        public const int BlockSize = 7;
        public const int FoundSize = 21;

        const CallingConvention Convention = CallingConvention.Winapi;

        [DllImport(Library, CallingConvention = Convention)]
        public static extern double zarv_dllcf_angle(ZarvDllHandle this_hdl, double sinn2,
                                                     double sinn1, double cosn1, double ewinkel);
        [DllImport(Library, CallingConvention = Convention)]
        public static extern ZarvDllHandle zarv_dll_CPP_CONSTRUCTOR();
        [DllImport(Library, CallingConvention = Convention)]
        public static extern void zarv_dll_CPP_DESTRUCTOR(IntPtr this_hdl);

        [DllImport(Library, CallingConvention = Convention)]
        public static extern double uo_anglecf_ewinkel(UoAngleHandle this_hdl, double n1, double n2,
                                                       double o1, double o2);
        [DllImport(Library, CallingConvention = Convention)]
        public static extern double uo_anglecf_angle(UoAngleHandle this_hdl, double n1, double n2,
                                                     double ewinkel);
        [DllImport(Library, CallingConvention = Convention)]
        public static extern double uo_anglecf_r(UoAngleHandle this_hdl, double o1, double o2);
        [DllImport(Library, CallingConvention = Convention)]
        public static extern UoAngleHandle uo_angle_CPP_CONSTRUCTOR();
        [DllImport(Library, CallingConvention = Convention)]
        public static extern void uo_angle_CPP_DESTRUCTOR(IntPtr this_hdl);

        [DllImport(Library, CallingConvention = Convention)]
        public static extern int uo_qrzcf_get_qrz_header_index(
            UoQrzHandle this_hdl, byte[] filename, [Out] byte[] dataname, [Out] byte[] bytesperkey,
            [Out] byte[] numkeys, [Out] byte[] keylen, [Out] byte[] version);
        [DllImport(Library, CallingConvention = Convention)]
        public static extern int uo_qrzcf_get_qrz_index_block(UoQrzHandle this_hdl, byte[] filename,
                                                              int keylen, [Out] byte[] block,
                                                              int curpos);
        [DllImport(Library, CallingConvention = Convention)]
        public static extern short uo_qrzcf_get_qrz_strcmp(UoQrzHandle this_hdl, byte[] scall,
                                                           byte[] scallheader);
        [DllImport(Library, CallingConvention = Convention)]
        public static extern void uo_qrzcf_get_qrz_data(UoQrzHandle this_hdl, byte[] filename,
                                                        int dataoffset, [In, Out] byte[] found);
        [DllImport(Library, CallingConvention = Convention)]
        public static extern UoQrzHandle uo_qrz_CPP_CONSTRUCTOR();
        [DllImport(Library, CallingConvention = Convention)]
        public static extern void uo_qrz_CPP_DESTRUCTOR(IntPtr this_hdl);
    }

    public sealed class ZarvDllHandle : SafeHandleZeroOrMinusOneIsInvalid
    {
        public ZarvDllHandle() : base(true) {}
        protected override bool ReleaseHandle()
        {
            Native.zarv_dll_CPP_DESTRUCTOR(handle);
            return true;
        }
    }

    public sealed class UoAngleHandle : SafeHandleZeroOrMinusOneIsInvalid
    {
        public UoAngleHandle() : base(true) {}
        protected override bool ReleaseHandle()
        {
            Native.uo_angle_CPP_DESTRUCTOR(handle);
            return true;
        }
    }

    public sealed class UoQrzHandle : SafeHandleZeroOrMinusOneIsInvalid
    {
        public UoQrzHandle() : base(true) {}
        protected override bool ReleaseHandle()
        {
            Native.uo_qrz_CPP_DESTRUCTOR(handle);
            return true;
        }
    }

    /// <summary>Texts as the library's bytes.</summary>
    public static class HostText
    {
        /// <summary>A NUL-terminated copy of text in the platform's 8-bit encoding.</summary>
        public static byte[] Encode(string text)
        {
            IntPtr ansi = Marshal.StringToHGlobalAnsi(text);
            try
            {
                int length = 0;
                while (Marshal.ReadByte(ansi, length) != 0)
                    ++length;
                var bytes = new byte[length + 1];
                Marshal.Copy(ansi, bytes, 0, length);
                return bytes;
            }
            finally
            {
                Marshal.FreeHGlobal(ansi);
            }
        }

        /// <summary>The NUL-terminated bytes as given.</summary>
        public static byte[] Terminated(byte[] text)
        {
            var bytes = new byte[text.Length + 1];
            Array.Copy(text, bytes, text.Length);
            return bytes;
        }

        /// <summary>The bytes of an output area up to its first NUL.</summary>
        public static byte[] UpToNul(byte[] area)
        {
            int length = Array.IndexOf(area, (byte)0);
            if (length < 0)
                length = area.Length;
            var text = new byte[length];
            Array.Copy(area, text, length);
            return text;
        }

        /// <summary>Bytes as a string of one char per byte (ISO-8859-1), nothing lost.</summary>
        public static string Latin1(byte[] bytes)
        {
            var chars = new char[bytes.Length];
            for (int i = 0; i < bytes.Length; ++i)
                chars[i] = (char)bytes[i];
            return new string(chars);
        }
    }

    /// <summary>The bearing from terms the host computed itself.</summary>
    public sealed class ZarvDll : IDisposable
    {
        readonly ZarvDllHandle handle = Checked(Native.zarv_dll_CPP_CONSTRUCTOR());

        /// <summary>Bearing at P1 towards P2, 0 to 180 degrees. Note the order: P2's sine first.</summary>
        public double Angle(double sinn2, double sinn1, double cosn1, double ewinkel)
        {
            return Native.zarv_dllcf_angle(handle, sinn2, sinn1, cosn1, ewinkel);
        }

        public void Dispose() { handle.Dispose(); }

        internal static T Checked<T>(T made) where T : SafeHandle
        {
            if (made.IsInvalid)
                throw new OutOfMemoryException("the library could not make an object");
            return made;
        }
    }

    /// <summary>Great-circle geometry; latitudes n and longitudes o in degrees.</summary>
    public sealed class UoAngle : IDisposable
    {
        readonly UoAngleHandle handle = ZarvDll.Checked(Native.uo_angle_CPP_CONSTRUCTOR());

        /// <summary>Central angle between (n1, o1) and (n2, o2), radians.</summary>
        public double Ewinkel(double n1, double n2, double o1, double o2)
        {
            return Native.uo_anglecf_ewinkel(handle, n1, n2, o1, o2);
        }

        /// <summary>Bearing at P1 towards P2, 0 to 180 degrees, without east or west.</summary>
        public double Angle(double n1, double n2, double ewinkel)
        {
            return Native.uo_anglecf_angle(handle, n1, n2, ewinkel);
        }

        /// <summary>sin(o2 - o1): negative when P2 lies west of P1's meridian.</summary>
        public double R(double o1, double o2) { return Native.uo_anglecf_r(handle, o1, o2); }

        public void Dispose() { handle.Dispose(); }
    }

    /// <summary>The index header's five texts and the position after it.</summary>
    public sealed class IndexHeader
    {
        public int Position;
        public byte[] DataName, BytesPerKey, NumKeys, KeyLen, Version;
    }

    /// <summary>Raw reads from a call-sign index and its data file.</summary>
    public sealed class UoQrz : IDisposable
    {
        readonly UoQrzHandle handle = ZarvDll.Checked(Native.uo_qrz_CPP_CONSTRUCTOR());

        /// <summary>The 48-byte header record; Position 0 when the file cannot be read.</summary>
        public IndexHeader Header(string filename)
        {
            var areas = new byte[5][];
            areas[0] = new byte[Native.DataNameSize];
            for (int i = 1; i < 5; ++i)
                areas[i] = new byte[Native.HeaderFieldSize];
            int position = Native.uo_qrzcf_get_qrz_header_index(
                handle, HostText.Encode(filename), areas[0], areas[1], areas[2], areas[3], areas[4]);
            return new IndexHeader {
                Position = position, DataName = HostText.UpToNul(areas[0]),
                BytesPerKey = HostText.UpToNul(areas[1]), NumKeys = HostText.UpToNul(areas[2]),
                KeyLen = HostText.UpToNul(areas[3]), Version = HostText.UpToNul(areas[4])
            };
        }

        /// <summary>One key of keylen bytes at curpos; returns the position after it.</summary>
        public int IndexBlock(string filename, int keylen, int curpos, out byte[] block)
        {
            var area = new byte[Native.BlockSize];
            int position = Native.uo_qrzcf_get_qrz_index_block(handle, HostText.Encode(filename),
                                                               keylen, area, curpos);
            block = HostText.UpToNul(area);
            return position;
        }

        /// <summary>-1, 0 or 1 comparing the bytes as unsigned values.</summary>
        public short Compare(byte[] scall, byte[] scallheader)
        {
            return Native.uo_qrzcf_get_qrz_strcmp(handle, HostText.Terminated(scall),
                                                  HostText.Terminated(scallheader));
        }

        /// <summary>The 20-byte value at dataoffset, or null when the file cannot be opened.</summary>
        public byte[] Data(string filename, int dataoffset)
        {
            // Filled with a byte that is not NUL: the library always leaves a
            // NUL when it writes, so an area without one was not written.
            var found = new byte[Native.FoundSize];
            for (int i = 0; i < found.Length; ++i)
                found[i] = 1;
            Native.uo_qrzcf_get_qrz_data(handle, HostText.Encode(filename), dataoffset, found);
            return Array.IndexOf(found, (byte)0) < 0 ? null : HostText.UpToNul(found);
        }

        public void Dispose() { handle.Dispose(); }
    }
}

// Zarv.cs: a C# binding of the zarv_dll library and of the station library
// over it, zarv_station (.NET Framework, .NET and Mono). For zarv_dll it
// hides what goes wrong most easily when a host declares the fourteen
// exports itself:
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
// The station (zarv_station.h) is declared in StationNative, export for
// export, with its structs and callbacks; the classes Countries, CallIndex,
// ZarvLibrary and Station over it own the handles, grow the output areas,
// and turn a failed status into a StationException carrying the library's
// reason (zarv_station_error()).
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

    // ------------------------------------------------------------------------
    // The station: zarv_station.h

    /// <summary>
    /// The station's C face, declared as zarv_station.h declares it: every
    /// export, struct, callback and constant under its C name. Texts in are
    /// NUL-terminated byte arrays (HostText.Encode); texts out go into byte
    /// arrays of `size` bytes; a handle that may be null takes
    /// StationNative.NoLibrary.
    /// </summary>
    public static class StationNative
    {
        /// <summary>zarv_station.dll on Windows; libzarv_station.so(.1) elsewhere.</summary>
        public const string Library = "zarv_station";

        const CallingConvention Convention = CallingConvention.Winapi;

        public const int ZARV_STATION_VERSION_MAJOR = 1;
        public const int ZARV_STATION_VERSION_MINOR = 0;
        public const int ZARV_STATION_VERSION_PATCH = 0;
        public const string ZARV_STATION_VERSION = "1.0.0";
        /// <summary>MAJOR * 1000000 + MINOR * 1000 + PATCH of the header these
        /// declarations follow; zarv_station_version_number() is the library's.</summary>
        public const int ZARV_STATION_VERSION_NUMBER = 1000000;

        public const int ZARV_OK = 0;
        public const int ZARV_FOUND = 1;
        public const int ZARV_NOT_FOUND = 0;
        public const int ZARV_NO_COUNTRY = 0;
        public const int ZARV_MARITIME = 2;
        public const int ZARV_AERONAUTICAL = 3;
        public const int ZARV_BLANK = 4;
        public const int ZARV_NOT_A_CALL = -1;
        public const int ZARV_FAILED = -2;
        public const int ZARV_BAD_INPUT = -3;
        public const int ZARV_TOO_SMALL = -4;

        public const int ZARV_LIVE = 0;
        public const int ZARV_SNAPSHOT = 1;

        public const int ZARV_VALUE_SIZE = 20;
        /// <summary>zarv_calls_line and zarv_spot_line need at most the line's length
        /// and this many bytes (twice the length and this for CSV spots).</summary>
        public const int ZARV_LINE_ROOM = 256;

        public const int ZARV_LONGEST_LINE = 1048576;

        public const int ZARV_SPOTS_CSV = 1;

        public const int ZARV_DATAGRAM_OTHER = 0;
        public const int ZARV_DATAGRAM_STATUS = 1;
        public const int ZARV_DATAGRAM_DECODE = 2;
        public const int ZARV_DECODES_CSV = 1;
        public const int ZARV_DECODES_NEEDED = 2;
        public const int ZARV_DECODES_CQ = 4;

        public const int ZARV_ADIF_COUNTRY = 0;
        public const int ZARV_ADIF_DXCC = 1;
        public const int ZARV_ADIF_CQZ = 2;
        public const int ZARV_ADIF_ITUZ = 3;
        public const int ZARV_ADIF_CONT = 4;
        public const int ZARV_ADIF_DISTANCE = 5;
        public const int ZARV_ADIF_MY_GRIDSQUARE = 6;
        public const int ZARV_ADIF_FIELDS = 7;
        public const int ZARV_ADIF_OVERWRITE = 1;
        public const int ZARV_ADIF_COUNTRY_DISTANCE = 2;
        public const int ZARV_ADIF_COUNTRY_FILE_NAMES = 4;

        public const int ZARV_PAPER_A4 = 0;
        public const int ZARV_PAPER_LETTER = 1;
        public const int ZARV_PAPER_A3 = 2;
        public const int ZARV_PAPER_TABLOID = 3;
        public const int ZARV_MAP_DXCC_ONLY = 1;

        public const int ZARV_LOG_BANDS = 32;
        public const int ZARV_LOG_LOTW = 1;
        public const int ZARV_LOG_CARD = 2;
        public const int ZARV_LOG_EQSL = 4;
        public const int ZARV_LOG_CW = 0;
        public const int ZARV_LOG_PHONE = 1;
        public const int ZARV_LOG_DIGITAL = 2;
        public const int ZARV_LOG_NO_MODE = 8;
        public const int ZARV_LOG_NEW_ONE = 0;
        public const int ZARV_LOG_NEW_BAND = 1;
        public const int ZARV_LOG_NEW_MODE = 2;
        public const int ZARV_LOG_NEW_SLOT = 3;
        public const int ZARV_LOG_WORKED = 4;
        public const int ZARV_LOG_CONFIRMED = 5;
        public const int ZARV_LOG_ENTITY = 0;
        public const int ZARV_LOG_ZONE = 1;
        public const int ZARV_LOG_CONTINENT = 2;
        public const int ZARV_LOG_AWARDS_CSV = 1;
        public const int ZARV_LOG_AWARDS_NEEDED = 2;
        public const int ZARV_LOG_SPOTS_NEEDED = 2;

        /// <summary>A null zarv_library *: the default library.</summary>
        public static readonly LibraryHandle NoLibrary = new LibraryHandle();

        [StructLayout(LayoutKind.Sequential)]
        public struct zarv_position
        {
            public double latitude;
            public double longitude;
        }

        [StructLayout(LayoutKind.Sequential)]
        public struct zarv_paths
        {
            public double short_bearing;
            public double short_km;
            public double long_bearing;
            public double long_km;
        }

        [StructLayout(LayoutKind.Sequential)]
        public struct zarv_route
        {
            public double central_angle;
            public double distance_km;
            public double bearing;
            public double bearing_from_terms;
        }

        [StructLayout(LayoutKind.Sequential)]
        public struct zarv_country
        {
            public int status;
            [MarshalAs(UnmanagedType.ByValArray, SizeConst = 64)] public byte[] entity;
            [MarshalAs(UnmanagedType.ByValArray, SizeConst = 16)] public byte[] prefix;
            [MarshalAs(UnmanagedType.ByValArray, SizeConst = 64)] public byte[] dxcc_name;
            [MarshalAs(UnmanagedType.ByValArray, SizeConst = 16)] public byte[] dxcc_prefix;
            [MarshalAs(UnmanagedType.ByValArray, SizeConst = 4)] public byte[] continent;
            public int dxcc;
            public int cq;
            public int itu;
            public double utc_offset;
            public double latitude;
            public double longitude;
        }

        [StructLayout(LayoutKind.Sequential)]
        public struct zarv_check_summary
        {
            public int keys;
            public int wrong;
            public int most_reads;
            public double mean_reads;
        }

        [StructLayout(LayoutKind.Sequential)]
        public struct zarv_build_summary
        {
            public int keys;
            [MarshalAs(UnmanagedType.ByValArray, SizeConst = 16)] public byte[] data_file;
        }

        [StructLayout(LayoutKind.Sequential)]
        public struct zarv_countries_install_summary
        {
            [MarshalAs(UnmanagedType.ByValArray, SizeConst = 16)] public byte[] release;
            [MarshalAs(UnmanagedType.ByValArray, SizeConst = 16)] public byte[] previous;
            public int countries;
            public int previous_countries;
            public int installed;
        }

        [StructLayout(LayoutKind.Sequential)]
        public struct zarv_countries_build_summary
        {
            [MarshalAs(UnmanagedType.ByValArray, SizeConst = 8)] public byte[] format;
            [MarshalAs(UnmanagedType.ByValArray, SizeConst = 16)] public byte[] release;
            public int countries;
            public int dxcc_numbers;
            public int variants;
            public int prefixes;
            public int whole_calls;
            public int long_calls;
            public int too_long;
            public int listed_twice;
            public int keys;
        }

        [StructLayout(LayoutKind.Sequential)]
        public struct zarv_calls_summary
        {
            public int calls;
            public int found;
            public int no_country;
            public int not_calls;
            public int replaced;
            public int long_lines;
        }

        [StructLayout(LayoutKind.Sequential)]
        public struct zarv_spots_summary
        {
            public int lines;
            public int spots;
            public int found;
            public int replaced;
            public int long_lines;
        }

        [StructLayout(LayoutKind.Sequential)]
        public struct zarv_decode
        {
            public double dt;
            public double dial_mhz;
            public int snr;
            public int audio_hz;
            public int cq;
            [MarshalAs(UnmanagedType.ByValArray, SizeConst = 16)] public byte[] time;
            [MarshalAs(UnmanagedType.ByValArray, SizeConst = 16)] public byte[] mode;
            [MarshalAs(UnmanagedType.ByValArray, SizeConst = 80)] public byte[] message;
            [MarshalAs(UnmanagedType.ByValArray, SizeConst = 16)] public byte[] caller;
            [MarshalAs(UnmanagedType.ByValArray, SizeConst = 16)] public byte[] addressee;
            [MarshalAs(UnmanagedType.ByValArray, SizeConst = 8)] public byte[] grid;
            [MarshalAs(UnmanagedType.ByValArray, SizeConst = 8)] public byte[] report;
            [MarshalAs(UnmanagedType.ByValArray, SizeConst = 12)] public byte[] cq_modifier;
        }

        [StructLayout(LayoutKind.Sequential)]
        public struct zarv_decoder_status
        {
            public double dial_mhz;
            [MarshalAs(UnmanagedType.ByValArray, SizeConst = 16)] public byte[] mode;
        }

        [StructLayout(LayoutKind.Sequential)]
        public struct zarv_decodes_summary
        {
            public int lines;
            public int datagrams;
            public int refused;
            public int decodes;
            public int found;
            public int shown;
            public int replaced;
            public int long_lines;
        }

        [StructLayout(LayoutKind.Sequential)]
        public struct zarv_cluster_options
        {
            public double radius_km;
            public int flags;
            public int retries;
            public int keepalive_seconds;
            public int connect_timeout_ms;
            public int first_pause_ms;
            public int prompt_wait_ms;
        }

        [StructLayout(LayoutKind.Sequential)]
        public struct zarv_cluster_summary
        {
            public int lines;
            public int spots;
            public int found;
            public int connections;
            public int commands;
            public int stopped;
        }

        [StructLayout(LayoutKind.Sequential)]
        public struct zarv_spot
        {
            public int status;
            [MarshalAs(UnmanagedType.ByValArray, SizeConst = 32)] public byte[] spotter;
            [MarshalAs(UnmanagedType.ByValArray, SizeConst = 64)] public byte[] spotter_entity;
            [MarshalAs(UnmanagedType.ByValArray, SizeConst = 4)] public byte[] spotter_continent;
            public double frequency_khz;
            [MarshalAs(UnmanagedType.ByValArray, SizeConst = 8)] public byte[] band;
            [MarshalAs(UnmanagedType.ByValArray, SizeConst = 12)] public byte[] mode;
            [MarshalAs(UnmanagedType.ByValArray, SizeConst = 32)] public byte[] call;
            [MarshalAs(UnmanagedType.ByValArray, SizeConst = 64)] public byte[] entity;
            [MarshalAs(UnmanagedType.ByValArray, SizeConst = 16)] public byte[] prefix;
            public int dxcc;
            [MarshalAs(UnmanagedType.ByValArray, SizeConst = 4)] public byte[] continent;
            public int cq;
            public int itu;
            public int has_paths;
            public double latitude;
            public double longitude;
            public double short_bearing;
            public double short_km;
            public double long_bearing;
            public double long_km;
            [MarshalAs(UnmanagedType.ByValArray, SizeConst = 8)] public byte[] time;
            [MarshalAs(UnmanagedType.ByValArray, SizeConst = 16)] public byte[] date;
            [MarshalAs(UnmanagedType.ByValArray, SizeConst = 128)] public byte[] comment;
        }

        [StructLayout(LayoutKind.Sequential)]
        public struct zarv_adif_summary
        {
            public int records;
            public int without_call;
            public int no_country;
            [MarshalAs(UnmanagedType.ByValArray, SizeConst = 7)] public int[] added;
            [MarshalAs(UnmanagedType.ByValArray, SizeConst = 7)] public int[] replaced;
            [MarshalAs(UnmanagedType.ByValArray, SizeConst = 7)] public int[] contradicted;
            public int replaced_index;
            public int end_tag;
        }

        [StructLayout(LayoutKind.Sequential)]
        public struct zarv_map_summary
        {
            public int countries;
            [MarshalAs(UnmanagedType.ByValArray, SizeConst = 12)] public byte[] locator;
        }

        /// <summary>countries: a CountriesHandle's DangerousGetHandle(), kept open
        /// while the log is; IntPtr.Zero for none.</summary>
        [StructLayout(LayoutKind.Sequential)]
        public struct zarv_log_options
        {
            public IntPtr countries;
            public int confirmed_by;
            public int follow;
        }

        [StructLayout(LayoutKind.Sequential)]
        public struct zarv_log_answer
        {
            public int status;
            public int dupe;
            public int dxcc;
            public int deleted;
            public int band;
            public int mode;
            [MarshalAs(UnmanagedType.ByValArray, SizeConst = 40)] public byte[] entity;
        }

        [StructLayout(LayoutKind.Sequential)]
        public struct zarv_log_row
        {
            public int kind;
            public int code;
            [MarshalAs(UnmanagedType.ByValArray, SizeConst = 40)] public byte[] name;
            public int deleted;
            public int qsos;
            [MarshalAs(UnmanagedType.ByValArray, SizeConst = 32)] public int[] worked;
            [MarshalAs(UnmanagedType.ByValArray, SizeConst = 32)] public int[] confirmed;
            public int modes_worked;
            public int modes_confirmed;
        }

        [StructLayout(LayoutKind.Sequential)]
        public struct zarv_log_summary
        {
            public int records;
            public int qsos;
            public int from_dxcc;
            public int from_call;
            public int without_band;
            public int without_mode;
            public int confirmed;
            public int entities;
            public int zones;
            public int continents;
            public int no_call;
            public int no_call_record;
            public double no_call_offset;
            public int broken;
            public int broken_record;
            public double broken_offset;
            public int unknown_band;
            public int unknown_band_record;
            public double unknown_band_offset;
            public int no_entity;
            public int no_entity_record;
            public double no_entity_offset;
            [MarshalAs(UnmanagedType.ByValArray, SizeConst = 160)] public byte[] broken_reason;
            public int reads;
            public double bytes_read;
        }

        [StructLayout(LayoutKind.Sequential)]
        public struct zarv_map_log_summary
        {
            public int confirmed;
            public int worked;
            public int not_worked;
            public int qsos;
        }

        [StructLayout(LayoutKind.Sequential)]
        public struct zarv_rotator_range
        {
            public double min_azimuth;
            public double max_azimuth;
            public double min_elevation;
            public double max_elevation;
            public int from_daemon;
            public int unused;
        }

        /// <summary>A key whose value differs; found is null when the key is not in the index.</summary>
        [UnmanagedFunctionPointer(Convention)]
        public delegate void zarv_mismatch_fn(IntPtr context, IntPtr key, IntPtr found,
                                              IntPtr expected);
        /// <summary>Something a build tells while it goes on.</summary>
        [UnmanagedFunctionPointer(Convention)]
        public delegate void zarv_note_fn(IntPtr context, IntPtr text);
        /// <summary>Asked between datagrams: writing non-zero at stop (Marshal.WriteInt32) ends the run.</summary>
        [UnmanagedFunctionPointer(Convention)]
        public delegate void zarv_stop_fn(IntPtr context, IntPtr stop);

        [DllImport(Library, CallingConvention = Convention)]
        public static extern IntPtr zarv_station_error();
        [DllImport(Library, CallingConvention = Convention)]
        public static extern IntPtr zarv_station_version();
        [DllImport(Library, CallingConvention = Convention)]
        public static extern int zarv_station_version_number();
        [DllImport(Library, CallingConvention = Convention)]
        public static extern IntPtr zarv_status_name(int status);

        [DllImport(Library, CallingConvention = Convention)]
        public static extern LibraryHandle zarv_library_open(byte[] path);
        [DllImport(Library, CallingConvention = Convention)]
        public static extern void zarv_library_close(IntPtr library);
        [DllImport(Library, CallingConvention = Convention)]
        public static extern int zarv_library_path(LibraryHandle library, [Out] byte[] @out,
                                                   int size);
        [DllImport(Library, CallingConvention = Convention)]
        public static extern int zarv_data_file(byte[] name, [Out] byte[] @out, int size);

        [DllImport(Library, CallingConvention = Convention)]
        public static extern int zarv_beam(double lat1, double lon1, double lat2, double lon2,
                                           out zarv_paths @out);
        [DllImport(Library, CallingConvention = Convention)]
        public static extern int zarv_beam_with(LibraryHandle library, double radius_km,
                                                double lat1, double lon1, double lat2,
                                                double lon2, out zarv_paths @out);
        [DllImport(Library, CallingConvention = Convention)]
        public static extern int zarv_measure(LibraryHandle library, double radius_km, double lat1,
                                              double lon1, double lat2, double lon2,
                                              out zarv_route @out);
        [DllImport(Library, CallingConvention = Convention)]
        public static extern int zarv_locator_centre(byte[] locator, out double lat,
                                                     out double lon);
        [DllImport(Library, CallingConvention = Convention)]
        public static extern int zarv_locator(double lat, double lon, int characters,
                                              [Out] byte[] @out, int size);
        [DllImport(Library, CallingConvention = Convention)]
        public static extern int zarv_place(byte[] text, out zarv_position @out,
                                            [Out] byte[] locator_out, int size);
        [DllImport(Library, CallingConvention = Convention)]
        public static extern int zarv_number(byte[] text, out double @out);

        [DllImport(Library, CallingConvention = Convention)]
        public static extern int zarv_call_sign(byte[] typed, [Out] byte[] @out, int size);
        [DllImport(Library, CallingConvention = Convention)]
        public static extern int zarv_utc_text(double hours_east, [Out] byte[] @out, int size);
        [DllImport(Library, CallingConvention = Convention)]
        public static extern int zarv_bearing_text(double degrees, [Out] byte[] @out, int size);
        [DllImport(Library, CallingConvention = Convention)]
        public static extern int zarv_message_text(byte[] bytes, int length, int most,
                                                   [Out] byte[] @out, int size);

        [DllImport(Library, CallingConvention = Convention)]
        public static extern CountriesHandle zarv_countries_open(byte[] index, int mode);
        [DllImport(Library, CallingConvention = Convention)]
        public static extern CountriesHandle zarv_countries_open_with(LibraryHandle library,
                                                                      byte[] index, int mode);
        [DllImport(Library, CallingConvention = Convention)]
        public static extern void zarv_countries_close(IntPtr countries);
        [DllImport(Library, CallingConvention = Convention)]
        public static extern int zarv_countries_resolve(CountriesHandle countries, byte[] call,
                                                        out zarv_country @out);
        [DllImport(Library, CallingConvention = Convention)]
        public static extern int zarv_countries_resolve_number(CountriesHandle countries,
                                                               byte[] call);
        [DllImport(Library, CallingConvention = Convention)]
        public static extern int zarv_countries_answer(CountriesHandle countries, int number,
                                                       out zarv_country @out);
        [DllImport(Library, CallingConvention = Convention)]
        public static extern int zarv_countries_list(CountriesHandle countries,
                                                     [Out] zarv_country[] @out, int room,
                                                     out int count);
        [DllImport(Library, CallingConvention = Convention)]
        public static extern int zarv_countries_release(CountriesHandle countries,
                                                        [Out] byte[] @out, int size);
        [DllImport(Library, CallingConvention = Convention)]
        public static extern int zarv_countries_path(CountriesHandle countries, [Out] byte[] @out,
                                                     int size);
        [DllImport(Library, CallingConvention = Convention)]
        public static extern int zarv_countries_replaced(CountriesHandle countries);
        [DllImport(Library, CallingConvention = Convention)]
        public static extern int zarv_countries_key_reads(CountriesHandle countries);

        [DllImport(Library, CallingConvention = Convention)]
        public static extern IndexHandle zarv_index_open(byte[] index, int mode);
        [DllImport(Library, CallingConvention = Convention)]
        public static extern IndexHandle zarv_index_open_with(LibraryHandle library, byte[] index,
                                                              int mode);
        [DllImport(Library, CallingConvention = Convention)]
        public static extern void zarv_index_close(IntPtr index);
        [DllImport(Library, CallingConvention = Convention)]
        public static extern int zarv_index_lookup(IndexHandle index, byte[] key,
                                                   [Out] byte[] @out, int size);
        [DllImport(Library, CallingConvention = Convention)]
        public static extern int zarv_index_path(IndexHandle index, [Out] byte[] @out, int size);
        [DllImport(Library, CallingConvention = Convention)]
        public static extern int zarv_index_replaced(IndexHandle index);
        [DllImport(Library, CallingConvention = Convention)]
        public static extern int zarv_index_key_reads(IndexHandle index);
        [DllImport(Library, CallingConvention = Convention)]
        public static extern int zarv_index_check(IndexHandle index, byte[] csv,
                                                  zarv_mismatch_fn mismatch, IntPtr context,
                                                  out zarv_check_summary @out);

        [DllImport(Library, CallingConvention = Convention)]
        public static extern int zarv_index_build(byte[] csv, byte[] name, double wait_seconds,
                                                  zarv_note_fn note, IntPtr context,
                                                  out zarv_build_summary @out);
        [DllImport(Library, CallingConvention = Convention)]
        public static extern int zarv_countries_build(byte[] country_file, byte[] dxcc_csv,
                                                      byte[] name, double wait_seconds,
                                                      zarv_note_fn note, IntPtr context,
                                                      out zarv_countries_build_summary @out);
        [DllImport(Library, CallingConvention = Convention)]
        public static extern int zarv_countries_install(byte[] dat_path, byte[] csv_path,
                                                        int force, double wait_seconds,
                                                        zarv_note_fn note, IntPtr context,
                                                        out zarv_countries_install_summary @out);
        [DllImport(Library, CallingConvention = Convention)]
        public static extern int zarv_user_data_folder([Out] byte[] @out, int size);

        [DllImport(Library, CallingConvention = Convention)]
        public static extern IntPtr zarv_calls_header();
        /// <summary>from: one position, or null for no paths.</summary>
        [DllImport(Library, CallingConvention = Convention)]
        public static extern int zarv_calls_line(CountriesHandle countries, byte[] line,
                                                 int length, [In] zarv_position[] from,
                                                 double radius_km, [Out] byte[] @out, int size);
        [DllImport(Library, CallingConvention = Convention)]
        public static extern int zarv_calls_file(CountriesHandle countries, byte[] @in,
                                                 byte[] @out, byte[] from, double radius_km,
                                                 out zarv_calls_summary summary);

        [DllImport(Library, CallingConvention = Convention)]
        public static extern IntPtr zarv_spots_header();
        /// <summary>from: one position, or null for no paths.</summary>
        [DllImport(Library, CallingConvention = Convention)]
        public static extern int zarv_spot_line(CountriesHandle countries, byte[] line, int length,
                                                [In] zarv_position[] from, double radius_km,
                                                int flags, [Out] byte[] @out, int size);
        [DllImport(Library, CallingConvention = Convention)]
        public static extern int zarv_spots_file(CountriesHandle countries, byte[] @in,
                                                 byte[] @out, byte[] from, int flags,
                                                 double radius_km, out zarv_spots_summary summary);

        [DllImport(Library, CallingConvention = Convention)]
        public static extern int zarv_adif_enrich(CountriesHandle countries, byte[] @in,
                                                  byte[] @out, byte[] from, int flags,
                                                  double radius_km, byte[] report,
                                                  out zarv_adif_summary summary);

        [DllImport(Library, CallingConvention = Convention)]
        public static extern int zarv_map_write(CountriesHandle countries, byte[] from,
                                                byte[] call, byte[] to, int paper, int flags,
                                                double radius_km, byte[] land, byte[] date,
                                                byte[] @out, out zarv_map_summary summary);

        [DllImport(Library, CallingConvention = Convention)]
        public static extern int zarv_is_regular_file(byte[] path);
        [DllImport(Library, CallingConvention = Convention)]
        public static extern int zarv_same_file(byte[] a, byte[] b);

        /// <summary>options: one, or null for the defaults.</summary>
        [DllImport(Library, CallingConvention = Convention)]
        public static extern LogHandle zarv_log_open(byte[] path,
                                                     [In] zarv_log_options[] options);
        [DllImport(Library, CallingConvention = Convention)]
        public static extern void zarv_log_close(IntPtr log);
        [DllImport(Library, CallingConvention = Convention)]
        public static extern int zarv_log_status(LogHandle log, byte[] candidate, byte[] band,
                                                 byte[] mode, out zarv_log_answer @out);
        [DllImport(Library, CallingConvention = Convention)]
        public static extern int zarv_log_table(LogHandle log, [Out] zarv_log_row[] @out,
                                                int room, out int count,
                                                out zarv_log_summary summary);
        [DllImport(Library, CallingConvention = Convention)]
        public static extern int zarv_log_band_name(int band, [Out] byte[] @out, int size);
        /// <summary>A map without a log: zarv_map_write.</summary>
        [DllImport(Library, CallingConvention = Convention)]
        public static extern int zarv_map_write_log(CountriesHandle countries, LogHandle log,
                                                    byte[] from, byte[] call, byte[] to,
                                                    int paper, int flags, double radius_km,
                                                    byte[] land, byte[] date, byte[] @out,
                                                    out zarv_map_summary summary,
                                                    out zarv_map_log_summary log_summary);
        [DllImport(Library, CallingConvention = Convention)]
        public static extern int zarv_log_awards(LogHandle log, byte[] from, double radius_km,
                                                 int flags, zarv_note_fn write, IntPtr context);
        [DllImport(Library, CallingConvention = Convention)]
        public static extern int zarv_log_calls_file(CountriesHandle countries, LogHandle log,
                                                     byte[] @in, byte[] @out, byte[] from,
                                                     double radius_km,
                                                     out zarv_calls_summary summary);
        [DllImport(Library, CallingConvention = Convention)]
        public static extern int zarv_log_spots_file(CountriesHandle countries, LogHandle log,
                                                     byte[] @in, byte[] @out, byte[] from,
                                                     int flags, double radius_km,
                                                     out zarv_spots_summary summary);

        /// <summary>The rotator, through Hamlib's rotctld.</summary>
        [DllImport(Library, CallingConvention = Convention)]
        public static extern RotatorHandle zarv_rotator_open(byte[] address, int timeout_ms);
        [DllImport(Library, CallingConvention = Convention)]
        public static extern int zarv_rotator_turn(RotatorHandle rotator, double azimuth,
                                                   double elevation, out double sent);
        [DllImport(Library, CallingConvention = Convention)]
        public static extern int zarv_rotator_position(RotatorHandle rotator, out double azimuth,
                                                       out double elevation);
        [DllImport(Library, CallingConvention = Convention)]
        public static extern int zarv_rotator_range_of(RotatorHandle rotator,
                                                       out zarv_rotator_range @out);
        [DllImport(Library, CallingConvention = Convention)]
        public static extern void zarv_rotator_close(IntPtr rotator);
        [DllImport(Library, CallingConvention = Convention)]
        public static extern int zarv_hamlib_error_text(int code, [Out] byte[] @out, int size);
        [DllImport(Library, CallingConvention = Convention)]
        public static extern int zarv_decode_parse(byte[] line, out zarv_decode decode);
        [DllImport(Library, CallingConvention = Convention)]
        public static extern int zarv_decode_datagram(byte[] bytes, int size, out int kind,
                                                      out zarv_decode decode,
                                                      out zarv_decoder_status status);
        [DllImport(Library, CallingConvention = Convention)]
        public static extern IntPtr zarv_decodes_header();
        [DllImport(Library, CallingConvention = Convention)]
        public static extern int zarv_decodes_file(CountriesHandle countries, LogHandle log,
                                                   byte[] @in, byte[] udp, byte[] @out,
                                                   byte[] from, int flags, double dial_mhz,
                                                   double radius_km, zarv_stop_fn stop,
                                                   zarv_note_fn note, IntPtr context,
                                                   out zarv_decodes_summary summary);
        /// <summary>log: a LogHandle, or null for none; options: one, or null for
        /// the defaults.</summary>
        [DllImport(Library, CallingConvention = Convention)]
        public static extern int zarv_cluster_run(CountriesHandle countries, LogHandle log,
                                                  byte[] address, byte[] call, byte[] from,
                                                  byte[] commands, byte[] @out, byte[] bands,
                                                  byte[] modes, byte[] spotter_continents,
                                                  int dupe_minutes,
                                                  [In] zarv_cluster_options[] options,
                                                  zarv_note_fn note, IntPtr context,
                                                  out zarv_cluster_summary summary);
        /// <summary>log: a LogHandle, or an invalid one for no log; bands, modes,
        /// spotter_continents: "20m,40m", "cw,ft8", "EU", or null for every one.</summary>
        [DllImport(Library, CallingConvention = Convention)]
        public static extern int zarv_spots_filtered(CountriesHandle countries, LogHandle log,
                                                     byte[] @in, byte[] @out, byte[] from,
                                                     int flags, double radius_km, byte[] bands,
                                                     byte[] modes, byte[] spotter_continents,
                                                     int dupe_minutes,
                                                     out zarv_spots_summary summary);
        /// <summary>from: one position, or null for no paths.</summary>
        [DllImport(Library, CallingConvention = Convention)]
        public static extern int zarv_spot_parse(CountriesHandle countries, byte[] line, int length,
                                                 [In] zarv_position[] from, out zarv_spot @out);
    }

    public sealed class RotatorHandle : SafeHandleZeroOrMinusOneIsInvalid
    {
        public RotatorHandle() : base(true) {}
        protected override bool ReleaseHandle()
        {
            StationNative.zarv_rotator_close(handle);
            return true;
        }
    }

    public sealed class LibraryHandle : SafeHandleZeroOrMinusOneIsInvalid
    {
        public LibraryHandle() : base(true) {}
        protected override bool ReleaseHandle()
        {
            StationNative.zarv_library_close(handle);
            return true;
        }
    }

    public sealed class CountriesHandle : SafeHandleZeroOrMinusOneIsInvalid
    {
        public CountriesHandle() : base(true) {}
        protected override bool ReleaseHandle()
        {
            StationNative.zarv_countries_close(handle);
            return true;
        }
    }

    public sealed class LogHandle : SafeHandleZeroOrMinusOneIsInvalid
    {
        public LogHandle() : base(true) {}
        protected override bool ReleaseHandle()
        {
            StationNative.zarv_log_close(handle);
            return true;
        }
    }

    public sealed class IndexHandle : SafeHandleZeroOrMinusOneIsInvalid
    {
        public IndexHandle() : base(true) {}
        protected override bool ReleaseHandle()
        {
            StationNative.zarv_index_close(handle);
            return true;
        }
    }

    /// <summary>A failed call of the station, with the library's reason.</summary>
    public class StationException : Exception
    {
        /// <summary>ZARV_FAILED, ZARV_BAD_INPUT, ZARV_NOT_A_CALL or ZARV_TOO_SMALL.</summary>
        public readonly int Status;
        public StationException(int status, string reason) : base(reason) { Status = status; }
    }

    /// <summary>Input that cannot be used: a call sign, a locator, a number, a file's line.</summary>
    public sealed class StationBadInput : StationException
    {
        public StationBadInput(int status, string reason) : base(status, reason) {}
    }

    /// <summary>How a look-up object stays with one version of its index.</summary>
    public enum LookupMode { Live = StationNative.ZARV_LIVE, Snapshot = StationNative.ZARV_SNAPSHOT }

    /// <summary>What a call sign resolved to.</summary>
    public enum CallStatus
    {
        Found = StationNative.ZARV_FOUND,
        NoCountry = StationNative.ZARV_NO_COUNTRY,
        MaritimeMobile = StationNative.ZARV_MARITIME,
        AeronauticalMobile = StationNative.ZARV_AERONAUTICAL,
        NotACall = StationNative.ZARV_NOT_A_CALL,
    }

    public struct Position
    {
        public double Latitude, Longitude;
        public Position(double latitude, double longitude)
        {
            Latitude = latitude;
            Longitude = longitude;
        }
    }

    /// <summary>A place as operators give one, and its locator as shown.</summary>
    public sealed class Place
    {
        public string Locator;
        public Position Where;
    }

    /// <summary>The short path and the long path; degrees and km.</summary>
    public struct Paths
    {
        public double ShortBearing, ShortKm, LongBearing, LongKm;
    }

    /// <summary>Every figure of zarv_dll's geometry for two points.</summary>
    public struct Route
    {
        public double CentralAngle, DistanceKm, Bearing, BearingFromTerms;
    }

    /// <summary>A call's country (Status Found), or what the call was instead.</summary>
    public sealed class Country
    {
        public CallStatus Status;
        public string Entity, Prefix, DxccName, DxccPrefix, Continent;
        public int Dxcc, Cq, Itu;
        public double UtcOffset, Latitude, Longitude;
        public bool Found { get { return Status == CallStatus.Found; } }

        internal static Country Of(StationNative.zarv_country c)
        {
            return new Country {
                Status = (CallStatus)c.status, Entity = Station.Text(c.entity),
                Prefix = Station.Text(c.prefix), DxccName = Station.Text(c.dxcc_name),
                DxccPrefix = Station.Text(c.dxcc_prefix), Continent = Station.Text(c.continent),
                Dxcc = c.dxcc, Cq = c.cq, Itu = c.itu, UtcOffset = c.utc_offset,
                Latitude = c.latitude, Longitude = c.longitude
            };
        }
    }

    /// <summary>zarv_dll as the station loads it: the default one, or a file.</summary>
    public sealed class ZarvLibrary : IDisposable
    {
        internal readonly LibraryHandle Handle;

        /// <summary>path null or "": beside zarv_station, then beside the program, then the loader's name.</summary>
        public ZarvLibrary(string path = null)
        {
            Handle = StationNative.zarv_library_open(Station.Bytes(path));
            if (Handle.IsInvalid)
                throw Station.Failure(StationNative.ZARV_FAILED);
        }

        public string Path
        {
            get { return Station.Text((area, size) => StationNative.zarv_library_path(Handle, area, size)); }
        }

        public void Dispose() { Handle.Dispose(); }

        internal static LibraryHandle Of(ZarvLibrary library)
        {
            return library == null ? StationNative.NoLibrary : library.Handle;
        }
    }

    /// <summary>The country index: call sign to country.</summary>
    public sealed class Countries : IDisposable
    {
        internal readonly CountriesHandle Handle;

        /// <summary>index null or "": countries.idx where the station finds it.</summary>
        public Countries(string index = null, LookupMode mode = LookupMode.Live,
                         ZarvLibrary library = null)
        {
            Handle = StationNative.zarv_countries_open_with(ZarvLibrary.Of(library),
                                                            Station.Bytes(index), (int)mode);
            if (Handle.IsInvalid)
                throw Station.Failure(StationNative.ZARV_FAILED);
        }

        /// <summary>The country of a call as typed; Status tells a call of no country
        /// or no call at all. Throws when the index cannot be used.</summary>
        public Country Resolve(string call)
        {
            StationNative.zarv_country c;
            Station.Checked(StationNative.zarv_countries_resolve(Handle, Station.Bytes(call), out c),
                            StationNative.ZARV_NOT_A_CALL);
            return Country.Of(c);
        }

        /// <summary>Every entity of the file, once each, in its order.</summary>
        public Country[] List()
        {
            int count;
            var all = new StationNative.zarv_country[0];
            int status = StationNative.zarv_countries_list(Handle, all, 0, out count);
            while (status == StationNative.ZARV_TOO_SMALL)
            {
                all = new StationNative.zarv_country[count];
                status = StationNative.zarv_countries_list(Handle, all, all.Length, out count);
            }
            Station.Checked(status);
            return Array.ConvertAll(all, Country.Of);
        }

        public string Release
        {
            get { return Station.Text((area, size) => StationNative.zarv_countries_release(Handle, area, size)); }
        }
        public string Path
        {
            get { return Station.Text((area, size) => StationNative.zarv_countries_path(Handle, area, size)); }
        }
        /// <summary>Whether the index was rebuilt since the version this answers from.</summary>
        public bool Replaced
        {
            get { return Station.Checked(StationNative.zarv_countries_replaced(Handle)) == 1; }
        }
        /// <summary>Keys read through zarv_dll by this thread's last look-up.</summary>
        public int KeyReads
        {
            get { return Station.Checked(StationNative.zarv_countries_key_reads(Handle)); }
        }

        public void Dispose() { Handle.Dispose(); }
    }

    /// <summary>Any index of the reference layout: CALL to VALUE.</summary>
    public sealed class CallIndex : IDisposable
    {
        internal readonly IndexHandle Handle;

        /// <summary>index null or "": sample.idx where the station finds it.</summary>
        public CallIndex(string index = null, LookupMode mode = LookupMode.Live,
                         ZarvLibrary library = null)
        {
            Handle = StationNative.zarv_index_open_with(ZarvLibrary.Of(library),
                                                        Station.Bytes(index), (int)mode);
            if (Handle.IsInvalid)
                throw Station.Failure(StationNative.ZARV_FAILED);
        }

        /// <summary>The value's bytes stored for key (upper-case it first), or null.</summary>
        public byte[] Lookup(string key)
        {
            var value = new byte[StationNative.ZARV_VALUE_SIZE];
            int status = Station.Checked(StationNative.zarv_index_lookup(
                Handle, Station.Bytes(key), value, value.Length));
            return status == StationNative.ZARV_FOUND ? HostText.UpToNul(value) : null;
        }

        /// <summary>Looks every CALL of a CALL,VALUE file up; mismatch (key, found or
        /// null, expected) is told of each that differs.</summary>
        public StationNative.zarv_check_summary Check(string csv,
                                                      Action<byte[], byte[], byte[]> mismatch = null)
        {
            StationNative.zarv_mismatch_fn pass = null;
            if (mismatch != null)
                pass = (context, key, found, expected) =>
                    mismatch(Station.Bytes(key), found == IntPtr.Zero ? null : Station.Bytes(found),
                             Station.Bytes(expected));
            StationNative.zarv_check_summary s;
            Station.Checked(StationNative.zarv_index_check(Handle, Station.Bytes(csv), pass,
                                                           IntPtr.Zero, out s));
            GC.KeepAlive(pass);
            return s;
        }

        public string Path
        {
            get { return Station.Text((area, size) => StationNative.zarv_index_path(Handle, area, size)); }
        }
        public bool Replaced
        {
            get { return Station.Checked(StationNative.zarv_index_replaced(Handle)) == 1; }
        }
        public int KeyReads
        {
            get { return Station.Checked(StationNative.zarv_index_key_reads(Handle)); }
        }

        public void Dispose() { Handle.Dispose(); }
    }

    /// <summary>The station's functions: places, paths, texts, whole files.</summary>
    public static class Station
    {
        public const double EarthRadiusKm = 6371.0;

        /// <summary>The reason of the calling thread's last failure, "" when none.</summary>
        public static string Error() { return Latin1At(StationNative.zarv_station_error()); }

        /// <summary>The library's version, 1.0.0 and on.</summary>
        public static string Version() { return Latin1At(StationNative.zarv_station_version()); }

        /// <summary>The library's version as one number, 1000000 for 1.0.0.</summary>
        public static int VersionNumber() { return StationNative.zarv_station_version_number(); }

        /// <summary>A short text for a status: "found", "bad input", "not an error" for 0.</summary>
        public static string StatusName(int status)
        {
            return Latin1At(StationNative.zarv_status_name(status));
        }

        /// <summary>Short and long path from (lat1, lon1) to (lat2, lon2).</summary>
        public static Paths Beam(double lat1, double lon1, double lat2, double lon2,
                                 double radiusKm = EarthRadiusKm, ZarvLibrary library = null)
        {
            StationNative.zarv_paths p;
            Checked(StationNative.zarv_beam_with(ZarvLibrary.Of(library), radiusKm, lat1, lon1,
                                                 lat2, lon2, out p));
            return new Paths { ShortBearing = p.short_bearing, ShortKm = p.short_km,
                               LongBearing = p.long_bearing, LongKm = p.long_km };
        }

        public static Paths Beam(Position from, Position to, double radiusKm = EarthRadiusKm,
                                 ZarvLibrary library = null)
        {
            return Beam(from.Latitude, from.Longitude, to.Latitude, to.Longitude, radiusKm, library);
        }

        public static Route Measure(Position from, Position to, double radiusKm = EarthRadiusKm,
                                    ZarvLibrary library = null)
        {
            StationNative.zarv_route r;
            Checked(StationNative.zarv_measure(ZarvLibrary.Of(library), radiusKm, from.Latitude,
                                               from.Longitude, to.Latitude, to.Longitude, out r));
            return new Route { CentralAngle = r.central_angle, DistanceKm = r.distance_km,
                               Bearing = r.bearing, BearingFromTerms = r.bearing_from_terms };
        }

        /// <summary>The centre of a locator's square; StationBadInput for no locator.</summary>
        public static Position LocatorCentre(string locator)
        {
            Position at;
            Checked(StationNative.zarv_locator_centre(Bytes(locator), out at.Latitude,
                                                      out at.Longitude));
            return at;
        }

        /// <summary>The locator of 4, 6 or 8 characters of the square that holds a point.</summary>
        public static string Locator(double latitude, double longitude, int characters = 6)
        {
            return Text((area, size) => StationNative.zarv_locator(latitude, longitude, characters,
                                                                   area, size));
        }

        public static string Locator(Position where, int characters = 6)
        {
            return Locator(where.Latitude, where.Longitude, characters);
        }

        /// <summary>A locator or LAT,LON; null for anything else.</summary>
        public static Place TryPlace(string text)
        {
            StationNative.zarv_position at;
            var shown = new byte[32];
            if (StationNative.zarv_place(Bytes(text), out at, shown, shown.Length) !=
                StationNative.ZARV_OK)
                return null;
            return new Place { Locator = Text(shown),
                               Where = new Position(at.latitude, at.longitude) };
        }

        /// <summary>A number as people write one; null for anything else.</summary>
        public static double? TryNumber(string text)
        {
            double value;
            return StationNative.zarv_number(Bytes(text), out value) == StationNative.ZARV_OK
                       ? value : (double?)null;
        }

        /// <summary>A call sign as typed, made ready to resolve; null when it is none.</summary>
        public static string CallSign(string typed)
        {
            byte[] text = Bytes(typed);
            var call = new byte[text.Length];
            return StationNative.zarv_call_sign(text, call, call.Length) == StationNative.ZARV_OK
                       ? Text(call) : null;
        }

        /// <summary>"UTC+1", "UTC-3.5" for an offset in hours east, -14 to 14; a
        /// StationBadInput for any other number or one that is not finite.</summary>
        public static string UtcText(double hoursEast)
        {
            return Text((area, size) => StationNative.zarv_utc_text(hoursEast, area, size));
        }

        /// <summary>A bearing of 0 to 360 degrees with one decimal, "0.0" to "359.9";
        /// StationBadInput for any other number or one that is not finite.</summary>
        public static string BearingText(double degrees)
        {
            return Text((area, size) => StationNative.zarv_bearing_text(degrees, area, size));
        }

        /// <summary>Text fit for one line of a message, cut after `most` bytes.</summary>
        public static string MessageText(string text, int most = 40)
        {
            byte[] bytes = HostText.UpToNul(Bytes(text));
            return Text((area, size) => StationNative.zarv_message_text(bytes, bytes.Length, most,
                                                                        area, size));
        }

        /// <summary>A data file of the station (countries.idx, land.txt) where it looks; null when none.</summary>
        public static string DataFile(string name)
        {
            var found = new byte[4096];
            return StationNative.zarv_data_file(Bytes(name), found, found.Length) ==
                           StationNative.ZARV_FOUND
                       ? Text(found) : null;
        }

        public static bool IsRegularFile(string path)
        {
            return StationNative.zarv_is_regular_file(Bytes(path)) == 1;
        }

        public static bool SameFile(string a, string b)
        {
            return StationNative.zarv_same_file(Bytes(a), Bytes(b)) == 1;
        }

        /// <summary>The CSV's first line of CallsFile.</summary>
        public static string CallsHeader() { return Latin1At(StationNative.zarv_calls_header()); }

        /// <summary>Every call of `input` ("-": standard input) as CSV into `output`
        /// ("-": standard output); from: the station, null for no paths.</summary>
        public static StationNative.zarv_calls_summary CallsFile(
            Countries countries, string input, string output = "-", string from = null,
            double radiusKm = EarthRadiusKm)
        {
            StationNative.zarv_calls_summary s;
            Checked(StationNative.zarv_calls_file(countries.Handle, Bytes(input), Bytes(output),
                                                  Bytes(from), radiusKm, out s));
            return s;
        }

        /// <summary>A DX cluster's text from `input` ("-": standard input, as it arrives),
        /// each spot answered, into `output` ("-": standard output); from: the station,
        /// null for no paths; flags: ZARV_SPOTS_CSV for CSV rows.</summary>
        public static StationNative.zarv_spots_summary SpotsFile(
            Countries countries, string input = "-", string output = "-", string from = null,
            int flags = 0, double radiusKm = EarthRadiusKm)
        {
            StationNative.zarv_spots_summary s;
            Checked(StationNative.zarv_spots_file(countries.Handle, Bytes(input), Bytes(output),
                                                  Bytes(from), flags, radiusKm, out s));
            return s;
        }

        /// <summary>Adds COUNTRY, DXCC, CQZ, ITUZ, CONT and DISTANCE to each record of
        /// the log `input`, into `output` (a new file put in place whole, or "-").</summary>
        public static StationNative.zarv_adif_summary AdifEnrich(
            Countries countries, string input, string output = "-", string from = null,
            int flags = 0, double radiusKm = EarthRadiusKm, string report = null)
        {
            StationNative.zarv_adif_summary s;
            Checked(StationNative.zarv_adif_enrich(countries.Handle, Bytes(input), Bytes(output),
                                                   Bytes(from), flags, radiusKm, Bytes(report),
                                                   out s));
            return s;
        }

        /// <summary>The beam map (SVG) centred on `from` into `output` ("-": standard
        /// output); date null for today's.</summary>
        public static StationNative.zarv_map_summary MapWrite(
            Countries countries, string from, string output, string call = null,
            string to = null, int paper = StationNative.ZARV_PAPER_A4, int flags = 0,
            double radiusKm = EarthRadiusKm, string land = null, string date = null)
        {
            StationNative.zarv_map_summary s;
            Checked(StationNative.zarv_map_write(countries.Handle, Bytes(from), Bytes(call),
                                                 Bytes(to), paper, flags, radiusKm, Bytes(land),
                                                 Bytes(date), Bytes(output), out s));
            return s;
        }

        /// <summary>Writes NAME.idx and a new data file from CALL,VALUE lines.</summary>
        public static StationNative.zarv_build_summary BuildIndex(
            string csv, string name, Action<string> note = null, double waitSeconds = -1)
        {
            StationNative.zarv_note_fn pass = Notes(note);
            StationNative.zarv_build_summary s;
            Checked(StationNative.zarv_index_build(Bytes(csv), Bytes(name), waitSeconds, pass,
                                                   IntPtr.Zero, out s));
            GC.KeepAlive(pass);
            return s;
        }

        /// <summary>Writes the country index NAME.idx from cty.dat or cty.csv.</summary>
        public static StationNative.zarv_countries_build_summary BuildCountries(
            string countryFile, string dxccCsv, string name, Action<string> note = null,
            double waitSeconds = -1)
        {
            StationNative.zarv_note_fn pass = Notes(note);
            StationNative.zarv_countries_build_summary s;
            Checked(StationNative.zarv_countries_build(Bytes(countryFile), Bytes(dxccCsv),
                                                       Bytes(name), waitSeconds, pass,
                                                       IntPtr.Zero, out s));
            GC.KeepAlive(pass);
            return s;
        }

        /// <summary>Installs a cty.dat and the cty.csv of the same release that the host
        /// downloaded as the user's country index (checked first; only a newer release
        /// unless force): every handle opened by default answers from it.</summary>
        public static StationNative.zarv_countries_install_summary InstallCountries(
            string dat, string csv, bool force = false, Action<string> note = null,
            double waitSeconds = -1)
        {
            StationNative.zarv_note_fn pass = Notes(note);
            StationNative.zarv_countries_install_summary s;
            Checked(StationNative.zarv_countries_install(Bytes(dat), Bytes(csv), force ? 1 : 0,
                                                         waitSeconds, pass, IntPtr.Zero, out s));
            GC.KeepAlive(pass);
            return s;
        }

        /// <summary>The user's own data folder, where InstallCountries puts the index;
        /// "" when the environment names none.</summary>
        public static string UserDataFolder()
        {
            return Text((area, size) => StationNative.zarv_user_data_folder(area, size));
        }

        static StationNative.zarv_note_fn Notes(Action<string> note)
        {
            if (note == null)
                return null;
            return (context, text) => note(Latin1At(text));
        }

        // ---- the boundary's texts and statuses ----

        /// <summary>A status that is no failure (or one of `allowed`) passed on; a
        /// failure thrown with the thread's reason.</summary>
        public static int Checked(int status, int allowed = StationNative.ZARV_OK)
        {
            if (status < 0 && status != allowed)
                throw Failure(status);
            return status;
        }

        internal static StationException Failure(int status)
        {
            string reason = Error();
            if (reason.Length == 0)
                reason = "zarv_station failed";
            if (status == StationNative.ZARV_BAD_INPUT || status == StationNative.ZARV_NOT_A_CALL)
                return new StationBadInput(status, reason);
            return new StationException(status, reason);
        }

        /// <summary>A NUL-terminated text in, or null for null.</summary>
        internal static byte[] Bytes(string text)
        {
            return text == null ? null : HostText.Encode(text);
        }

        /// <summary>The bytes of a NUL-terminated text the library holds.</summary>
        internal static byte[] Bytes(IntPtr text)
        {
            int length = 0;
            while (Marshal.ReadByte(text, length) != 0)
                ++length;
            var bytes = new byte[length];
            Marshal.Copy(text, bytes, 0, length);
            return bytes;
        }

        static string Latin1At(IntPtr text)
        {
            return text == IntPtr.Zero ? "" : HostText.Latin1(Bytes(text));
        }

        /// <summary>An output area's text, one char a byte.</summary>
        internal static string Text(byte[] area)
        {
            return HostText.Latin1(HostText.UpToNul(area));
        }

        /// <summary>A text the library puts into an area: tried with room that grows.</summary>
        internal static string Text(Func<byte[], int, int> put)
        {
            for (int room = 256;; room *= 4)
            {
                var area = new byte[room];
                int status = put(area, room);
                if (status != StationNative.ZARV_TOO_SMALL)
                {
                    Checked(status);
                    return Text(area);
                }
            }
        }
    }
}

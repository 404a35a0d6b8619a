// Example.cs: the bearing and look-up commands of zarv-host, in C# through
// Zarv.cs. Standard output and exit codes are zarv-host's, line for line.
//
//   Example.exe bearing LAT1 LON1 LAT2 LON2
//   Example.exe lookup CALL [--index NAME.idx]
//
// Exit codes: 0 done, 1 not found, 2 bad input, 3 an index or library that
// cannot be used.
using System;
using System.Globalization;
using System.IO;
using System.Numerics;
using System.Runtime.InteropServices;
using System.Text;
using Zarv;

static class Example
{
    const double Pi = 3.141592653589793;
    static readonly Stream Out = Console.OpenStandardOutput();

    static int Main(string[] args)
    {
        try
        {
            if (args.Length >= 1 && args[0] == "bearing" && args.Length == 5)
                return Bearing(args);
            if (args.Length >= 2 && args[0] == "lookup")
                return Lookup(args);
            Console.Error.WriteLine("usage: Example.exe bearing LAT1 LON1 LAT2 LON2\n" +
                                    "       Example.exe lookup CALL [--index NAME.idx]");
            return 2;
        }
        catch (BadInput e)
        {
            Console.Error.WriteLine("Example: " + e.Message);
            return 2;
        }
        catch (Exception e) when (e is DllNotFoundException || e is EntryPointNotFoundException ||
                                  e is Unusable)
        {
            Console.Error.WriteLine("Example: " + e.Message);
            return 3;
        }
    }

    sealed class BadInput : Exception { public BadInput(string m) : base(m) {} }
    sealed class Unusable : Exception { public Unusable(string m) : base(m) {} }

    static double Number(string text, string what)
    {
        double value;
        if (!double.TryParse(text, NumberStyles.Float, CultureInfo.InvariantCulture, out value) ||
            double.IsNaN(value) || double.IsInfinity(value))
            throw new BadInput(what + " '" + text + "' is not a number");
        return value;
    }

    static double Latitude(string text, string what)
    {
        double value = Number(text, what);
        if (value < -90 || value > 90)
            throw new BadInput(what + " " + text + " is outside -90 to 90");
        return value;
    }

    // printf's "%.Nf": the exact binary value rounded to N decimals, ties to
    // even, as the C library does it.
    static string Fixed(double value, int decimals)
    {
        long bits = BitConverter.DoubleToInt64Bits(value);
        int exponent = (int)((bits >> 52) & 0x7FF);
        long mantissa = bits & 0xFFFFFFFFFFFFFL;
        if (exponent == 0)
            exponent = 1;
        else
            mantissa |= 1L << 52;
        exponent -= 1075;
        BigInteger numerator = mantissa, denominator = BigInteger.One;
        if (exponent > 0)
            numerator <<= exponent;
        else
            denominator <<= -exponent;
        numerator *= BigInteger.Pow(10, decimals);
        BigInteger remainder;
        BigInteger scaled = BigInteger.DivRem(numerator, denominator, out remainder);
        int half = (remainder * 2).CompareTo(denominator);
        if (half > 0 || (half == 0 && !scaled.IsEven))
            scaled += 1;
        string digits = scaled.ToString(CultureInfo.InvariantCulture).PadLeft(decimals + 1, '0');
        string text = digits.Substring(0, digits.Length - decimals);
        if (decimals > 0)
            text += "." + digits.Substring(digits.Length - decimals);
        return (bits < 0 ? "-" : "") + text;
    }

    static void Line(string text) { Write(Encoding.ASCII.GetBytes(text + "\n")); }

    static void Write(byte[] bytes)
    {
        Out.Write(bytes, 0, bytes.Length);
        Out.Flush();
    }

    static double Radians(double degrees) { return (degrees * Pi) / 180.0; }

    // The terms of the bearing from terms come from the C library's sine and
    // cosine, as zarv-host's do: the run-time's own may compute them with the
    // processor's instructions, which round some arguments differently in the
    // last place, and near a pole the bearing shows it.
    static class CMath
    {
        static readonly bool Windows = Environment.OSVersion.Platform == PlatformID.Win32NT;
        [DllImport("msvcrt.dll", EntryPoint = "sin", CallingConvention = CallingConvention.Cdecl)]
        static extern double WindowsSin(double x);
        [DllImport("msvcrt.dll", EntryPoint = "cos", CallingConvention = CallingConvention.Cdecl)]
        static extern double WindowsCos(double x);
        [DllImport("libm.so.6", EntryPoint = "sin", CallingConvention = CallingConvention.Cdecl)]
        static extern double UnixSin(double x);
        [DllImport("libm.so.6", EntryPoint = "cos", CallingConvention = CallingConvention.Cdecl)]
        static extern double UnixCos(double x);
        public static double Sin(double x) { return Windows ? WindowsSin(x) : UnixSin(x); }
        public static double Cos(double x) { return Windows ? WindowsCos(x) : UnixCos(x); }
    }

    // West of the first point's meridian the bearing is measured the other way round.
    static double FullCircle(double bearing, double eastWest)
    {
        return eastWest < 0 && bearing > 0 ? 360.0 - bearing : bearing;
    }

    static int Bearing(string[] args)
    {
        double n1 = Latitude(args[1], "LAT1"), o1 = Number(args[2], "LON1");
        double n2 = Latitude(args[3], "LAT2"), o2 = Number(args[4], "LON2");
        using (var angle = new UoAngle())
        using (var terms = new ZarvDll())
        {
            double e = angle.Ewinkel(n1, n2, o1, o2);
            double eastWest = angle.R(o1, o2);
            double bearing = FullCircle(angle.Angle(n1, n2, e), eastWest);
            double fromTerms = FullCircle(terms.Angle(CMath.Sin(Radians(n2)), CMath.Sin(Radians(n1)),
                                                      CMath.Cos(Radians(n1)), e), eastWest);
            Line("central angle:      " + Fixed(e, 9) + " rad");
            Line("distance:           " + Fixed(e * 6371.0, 3) + " km (radius 6371 km)");
            Line("bearing:            " + Fixed(bearing, 3) + " degrees");
            Line("bearing from terms: " + Fixed(fromTerms, 3) + " degrees");
        }
        return 0;
    }

    static long HeaderNumber(byte[] text, string field)
    {
        string digits = HostText.Latin1(text);
        long value;
        if (digits.Length == 0 || digits.Length > 7 ||
            !long.TryParse(digits, NumberStyles.None, CultureInfo.InvariantCulture, out value))
            throw new Unusable("index header damaged: " + field + " is not a number");
        return value;
    }

    // The sample index beside the program or in ../share/zarv_dll/, as zarv-host looks.
    static string SampleIndex()
    {
        string folder = AppDomain.CurrentDomain.BaseDirectory;
        foreach (string candidate in new[] { Path.Combine(folder, "sample.idx"),
                                             Path.Combine(folder, "..", "share", "zarv_dll",
                                                          "sample.idx") })
            if (File.Exists(candidate))
                return candidate;
        throw new Unusable("no sample index beside the program or in ../share/zarv_dll; " +
                           "name one with --index");
    }

    // What a look-up compares before and after its search: the file the name
    // stands for (its size and time) and its header's texts. Each rebuild
    // writes a new file with a data file name of its own, so two equal ones
    // are one version of the index.
    static string VersionOf(UoQrz qrz, string index, out IndexHeader header)
    {
        var file = new FileInfo(index);
        if (!file.Exists)
            throw new Unusable("cannot open the index " + index);
        header = qrz.Header(index);
        return file.Length + "/" + file.LastWriteTimeUtc.Ticks + "/" + header.Position + "/" +
               string.Join("/", Array.ConvertAll(new[] { header.DataName, header.BytesPerKey,
                   header.NumKeys, header.KeyLen, header.Version }, HostText.Latin1));
    }

    // Call signs are upper case, however they were typed: a-z become A-Z.
    static byte[] UpperCase(byte[] call)
    {
        var upper = (byte[])call.Clone();
        for (int i = 0; i < upper.Length; ++i)
            if (upper[i] >= (byte)'a' && upper[i] <= (byte)'z')
                upper[i] -= 32;
        return upper;
    }

    static int Lookup(string[] args)
    {
        string index = null;
        for (int i = 2; i < args.Length; ++i)
        {
            if (args[i] == "--index" && i + 1 < args.Length)
                index = args[++i];
            else
                throw new BadInput("unknown argument " + args[i]);
        }
        if (index == null)
            index = SampleIndex();
        byte[] call = UpperCase(HostText.UpToNul(HostText.Encode(args[1])));
        using (var qrz = new UoQrz())
        {
            // A rebuild may rename a new index in while the search runs: only an
            // index that stayed the same from the first header read to the last
            // gives an answer; otherwise the search starts again.
            for (int attempt = 0; attempt < 10; ++attempt)
            {
                if (attempt > 0)
                    System.Threading.Thread.Sleep(Math.Min(1 << attempt, 100));
                IndexHeader header, unused;
                string before = VersionOf(qrz, index, out header);
                byte[] value = null;
                bool found = false;
                Unusable trouble = null;
                try
                {
                    found = Search(qrz, index, header, call, out value);
                }
                catch (Unusable e)
                {
                    trouble = e;
                }
                if (VersionOf(qrz, index, out unused) != before)
                    continue;
                if (trouble != null)
                    throw trouble;
                if (!found)
                {
                    Write(Concat(call, Encoding.ASCII.GetBytes(": not found\n")));
                    return 1;
                }
                Write(Concat(call, Encoding.ASCII.GetBytes(": "), value,
                             Encoding.ASCII.GetBytes("\n")));
                return 0;
            }
        }
        throw new Unusable("the index " + index + " kept changing; try again");
    }

    // One binary search on one version of the index, with zarv-host's checks.
    static bool Search(UoQrz qrz, string index, IndexHeader header, byte[] call, out byte[] value)
    {
        value = null;
        if (header.Position != 48 || HostText.Latin1(header.Version) != "1")
            throw new Unusable("not an index of version 1: " + index);
        long bytesPerKey = HeaderNumber(header.BytesPerKey, "BytesPerKey");
        long numKeys = HeaderNumber(header.NumKeys, "NumKeys");
        long keyLen = HeaderNumber(header.KeyLen, "KeyLen");
        if (keyLen < 1 || keyLen > 6 || bytesPerKey < keyLen)
            throw new Unusable("index header damaged: KeyLen or BytesPerKey");
        string dataName = HostText.Latin1(header.DataName);
        if (dataName.Length == 0 || dataName == "." || dataName == ".." ||
            dataName.IndexOfAny(new[] { '/', '\\', ':' }) >= 0)
            throw new Unusable("index header damaged: DataName is not a plain file name");
        string data = Path.Combine(Path.GetDirectoryName(Path.GetFullPath(index)), dataName);
        if ((48 + numKeys * bytesPerKey) > int.MaxValue || numKeys * 20 > int.MaxValue)
            throw new Unusable("index too large for 32-bit positions");
        if (!File.Exists(data))
            throw new Unusable("cannot open the data file " + data);

        long low = 0, high = numKeys - 1;
        while (low <= high)
        {
            long middle = low + (high - low) / 2;
            int position = (int)(48 + middle * bytesPerKey);
            byte[] key;
            int after = qrz.IndexBlock(index, (int)keyLen, position, out key);
            if (after != position + keyLen)
                throw new Unusable("index damaged: key " + middle + " is cut short");
            short order = qrz.Compare(call, key);
            if (order == 0)
            {
                value = qrz.Data(data, (int)(middle * 20));
                if (value == null)
                    throw new Unusable("cannot read the data file " + data);
                return true;
            }
            if (order < 0)
                high = middle - 1;
            else
                low = middle + 1;
        }
        return false;
    }

    static byte[] Concat(params byte[][] parts)
    {
        var all = new MemoryStream();
        foreach (byte[] part in parts)
            all.Write(part, 0, part.Length);
        return all.ToArray();
    }
}

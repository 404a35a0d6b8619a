// Example.cs: commands of zarv-host in C# through Zarv.cs: bearing and
// lookup over zarv_dll's exports, beam, locator, adif and map over the
// station's (zarv_station). Standard output and exit codes are zarv-host's,
// line for line.
//
//   Example.exe bearing LAT1 LON1 LAT2 LON2
//   Example.exe lookup CALL [--index NAME.idx]
//   Example.exe beam CALL|FILE|- [--from LOCATOR|LAT,LON] [--to LOCATOR|LAT,LON]
//               [--radius KM] [--countries NAME.idx] [--count]
//   Example.exe locator LAT,LON|LOCATOR... [--precision 4|6|8]
//   Example.exe adif IN.adi [--from LOCATOR|LAT,LON] [--out OUT.adi] [--overwrite]
//               [--countries NAME.idx] [--radius KM]
//   Example.exe map --from LOCATOR|LAT,LON [--call CALL] [--paper a4|letter] [--dxcc]
//               [--out FILE.svg] [--radius KM] [--countries NAME.idx]
//   Example.exe resolve FILE [--countries NAME.idx]
//
// resolve answers each line of FILE (its call sign up to the first '|';
// lines that are blank or begin with '#' skipped) as
// TYPED|STATUS|ENTITY|PREFIX|DXCC|CQ|ITU|CONTINENT|LAT|LON. The station's
// commands take --library PATH to load another zarv_dll.
//
// Exit codes: 0 done, 1 not found, 2 bad input, 3 an index or library that
// cannot be used.
using System;
using System.Globalization;
using System.IO;
using System.Numerics;
using System.Runtime.InteropServices;
using System.Collections.Generic;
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
            if (args.Length >= 1 && StationCommands.ContainsKey(args[0]))
                return StationCommand(args);
            Console.Error.WriteLine("usage: Example.exe bearing LAT1 LON1 LAT2 LON2\n" +
                                    "       Example.exe lookup CALL [--index NAME.idx]\n" +
                                    "       Example.exe beam|locator|adif|map|resolve ...");
            return 2;
        }
        catch (Exception e) when (e is BadInput || e is StationBadInput)
        {
            Console.Error.WriteLine("Example: " + e.Message);
            return 2;
        }
        catch (Exception e) when (e is DllNotFoundException || e is EntryPointNotFoundException ||
                                  e is Unusable || e is StationException)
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

    // ------------------------------------------------------------------------
    // The station's commands, over zarv_station

    // The station's commands and the options each takes (true: with a value).
    static readonly Dictionary<string, Func<Words, int>> StationCommands =
        new Dictionary<string, Func<Words, int>> {
            { "beam", Beam }, { "locator", Locators }, { "adif", Adif }, { "map", Map },
            { "resolve", Resolve },
        };
    static readonly Dictionary<string, bool> Options = new Dictionary<string, bool> {
        { "--library", true }, { "--radius", true }, { "--from", true }, { "--to", true },
        { "--countries", true }, { "--count", false }, { "--precision", true },
        { "--out", true }, { "--overwrite", false }, { "--call", true }, { "--paper", true },
        { "--dxcc", false },
    };

    // A command line: positional words in order, options by name.
    sealed class Words
    {
        public readonly List<string> Positional = new List<string>();
        public readonly Dictionary<string, string> Options = new Dictionary<string, string>();
        public bool Has(string name) { return Options.ContainsKey(name); }
        public string Get(string name, string fallback)
        {
            string value;
            return Options.TryGetValue(name, out value) ? value : fallback;
        }
    }

    static int StationCommand(string[] args)
    {
        var words = new Words();
        for (int i = 0; i < args.Length; ++i)
        {
            string word = args[i];
            // -33.9 and -33.9,18.4 are a number and a position, "-" standard input.
            if (word.Length > 1 && word[0] == '-' && !char.IsDigit(word[1]) && word[1] != '.')
            {
                bool takesValue;
                if (!Options.TryGetValue(word, out takesValue))
                    throw new BadInput("unknown option " + word);
                if (takesValue && i + 1 >= args.Length)
                    throw new BadInput(word + " needs a value");
                words.Options[word] = takesValue ? args[++i] : "";
            }
            else
                words.Positional.Add(word);
        }
        return StationCommands[words.Positional[0]](words);
    }

    static void Print(string text)
    {
        var bytes = new byte[text.Length + 1];
        for (int i = 0; i < text.Length; ++i)
            bytes[i] = (byte)text[i];   // the library's bytes, one char each
        bytes[text.Length] = (byte)'\n';
        Write(bytes);
    }

    static void ExpectWords(Words a, int count)
    {
        if (a.Positional.Count != count)
            throw new BadInput(a.Positional[0] + " takes " + Counted(count - 1, "word", "words") +
                               ", not " + (a.Positional.Count - 1));
    }

    // A count with its noun, one or many: "1 record", "2 records".
    static string Counted(int count, string one, string many)
    {
        return count.ToString(CultureInfo.InvariantCulture) + " " + (count == 1 ? one : many);
    }

    static string Quoted(string text) { return "'" + Station.MessageText(text) + "'"; }

    static double StationNumber(string text, string what)
    {
        double? value = Station.TryNumber(text);
        if (value == null)
            throw new BadInput(what + " " + Quoted(text) + " is not a number");
        return value.Value;
    }

    static double RadiusOf(Words a)
    {
        double radius = StationNumber(a.Get("--radius", "6371"), "radius");
        if (!(radius >= 1 && radius <= 1e6))
            throw new BadInput("the radius must be from 1 to 1000000 km");
        return radius;
    }

    // A place given with an option: a locator (its centre) or LAT,LON.
    static Place PlaceOption(Words a, string option)
    {
        if (!a.Has(option))
            return null;
        string text = a.Get(option, "");
        Place place = Station.TryPlace(text);
        if (place == null)
            throw new BadInput(Quoted(text) + " is not a locator of 4, 6 or 8 characters, nor LAT,LON");
        return place;
    }

    // The country index --countries names (NAME.idx, or NAME), or the station's own.
    static string CountriesPath(Words a)
    {
        if (a.Has("--countries"))
        {
            string given = a.Get("--countries", "");
            return !Station.IsRegularFile(given) && Station.IsRegularFile(given + ".idx")
                       ? given + ".idx" : given;
        }
        string found = DataFile("countries.idx");
        if (found == null)
            throw new Unusable("no country index beside the library or in ../share/zarv_dll/; " +
                               "name one with --countries");
        return found;
    }

    // A data file of the station where the library looks (beside itself, in
    // ../share/zarv_dll/ from it), else beside Example.exe or in
    // ../share/zarv_dll/ from it (for the library, the running program is
    // the run-time, not Example.exe). Null when none has it.
    static string DataFile(string name)
    {
        string found = Station.DataFile(name);
        if (found != null)
            return found;
        string folder = AppDomain.CurrentDomain.BaseDirectory;
        foreach (string candidate in new[] { Path.Combine(folder, name),
                                             Path.Combine(folder, "..", "share", "zarv_dll", name) })
            if (Station.IsRegularFile(candidate))
                return candidate;
        return null;
    }

    static ZarvLibrary OpenLibrary(Words a)
    {
        return new ZarvLibrary(a.Get("--library", null));
    }

    // "230 Fed. Rep. of Germany (DL)": the DXCC entity a country counts for.
    static string DxccText(Country c)
    {
        string number = c.Dxcc > 0 ? c.Dxcc.ToString(CultureInfo.InvariantCulture) : "-";
        return c.DxccPrefix.Length == 0 ? number + " unknown"
                                        : number + " " + c.DxccName + " (" + c.DxccPrefix + ")";
    }

    static string Degrees(double latitude, double longitude, int decimals)
    {
        return Fixed(latitude, decimals) + "," + Fixed(longitude, decimals);
    }

    static int Beam(Words a)
    {
        using (ZarvLibrary library = OpenLibrary(a))
        {
            ExpectWords(a, 2);
            string word = a.Positional[1];
            string call = Station.CallSign(word);
            if (word == "-" || (call == null && Station.IsRegularFile(word)))
            {
                if (a.Has("--to"))
                    throw new BadInput("--to goes with one CALL, not a list");
                return BeamList(a, library, word);
            }
            if (call == null)
                throw new BadInput(Quoted(word) + " is not a call sign: letters, digits and '/'");
            Place from = PlaceOption(a, "--from"), to = PlaceOption(a, "--to");
            double radius = RadiusOf(a);
            using (var countries = new Countries(CountriesPath(a), LookupMode.Live, library))
            {
                Country c = countries.Resolve(call);
                if (c.Status == CallStatus.MaritimeMobile)
                    Print(call + ": maritime mobile, no country");
                else if (c.Status == CallStatus.AeronauticalMobile)
                    Print(call + ": aeronautical mobile, no country");
                else if (!c.Found)
                    Print(call + ": no country");
                else
                {
                    Print(call + ": " + c.Entity + " (" + c.Prefix + "), " + c.Continent + ", CQ " +
                          c.Cq.ToString(CultureInfo.InvariantCulture) + ", ITU " +
                          c.Itu.ToString(CultureInfo.InvariantCulture));
                    Print("dxcc: " + DxccText(c) + ", " + Station.UtcText(c.UtcOffset));
                    var where = new Position(c.Latitude, c.Longitude);
                    Print("position: " + Degrees(c.Latitude, c.Longitude, 2) + " (" +
                          Station.Locator(where, 6) + ")");
                    if (to != null)
                        Print("to: " + Degrees(to.Where.Latitude, to.Where.Longitude, 2) + " (" +
                              to.Locator + ")");
                    if (from != null)
                    {
                        Paths p = Station.Beam(from.Where, to != null ? to.Where : where, radius,
                                               library);
                        Print("short path: " + Station.BearingText(p.ShortBearing) + " degrees, " +
                              Fixed(p.ShortKm, 0) + " km");
                        Print("long path: " + Station.BearingText(p.LongBearing) + " degrees, " +
                              Fixed(p.LongKm, 0) + " km");
                    }
                }
                if (a.Has("--count"))
                    Print("key reads: " + countries.KeyReads.ToString(CultureInfo.InvariantCulture));
                return c.Found ? 0 : 1;
            }
        }
    }

    // A list of calls, one a line, from a file or standard input: CSV.
    static int BeamList(Words a, ZarvLibrary library, string source)
    {
        Place from = PlaceOption(a, "--from");
        double radius = RadiusOf(a);
        using (var countries = new Countries(CountriesPath(a), LookupMode.Snapshot, library))
        {
            StationNative.zarv_calls_summary s = Station.CallsFile(
                countries, source, "-", from != null ? from.Locator : null, radius);
            Console.Error.WriteLine("Example: {0}: {1} with a country, {2} without, {3}",
                                    Counted(s.calls, "call", "calls"), s.found, s.no_country,
                                    Counted(s.not_calls, "not a call", "not calls"));
            return s.calls > 0 && s.not_calls == s.calls ? 2 : 0;
        }
    }

    // Maidenhead locators both ways; nothing printed unless every word is one.
    static int Locators(Words a)
    {
        if (a.Positional.Count < 2)
            throw new BadInput("locator takes one or more LAT,LON or LOCATOR, not nothing");
        string precision = a.Get("--precision", "6");
        if (precision != "4" && precision != "6" && precision != "8")
            throw new BadInput("--precision " + Quoted(precision) + " is not 4, 6 or 8");
        var lines = new List<string>();
        foreach (string text in a.Positional.GetRange(1, a.Positional.Count - 1))
        {
            Place place = Station.TryPlace(text);
            if (text.IndexOf(',') >= 0)
            {
                if (place == null)
                    throw new BadInput(Quoted(text) + " is not LAT,LON");
                lines.Add(text + ": " + Station.Locator(place.Where, precision[0] - '0'));
            }
            else
            {
                if (place == null)
                    throw new BadInput(Quoted(text) + " is not a locator of 4, 6 or 8 characters");
                lines.Add(place.Locator + ": " + Degrees(place.Where.Latitude,
                                                         place.Where.Longitude, 6));
            }
        }
        foreach (string line in lines)
            Print(line);
        return 0;
    }

    static readonly string[] AdifFields = { "COUNTRY", "DXCC", "CQZ", "ITUZ", "CONT", "DISTANCE",
                                            "MY_GRIDSQUARE" };

    static int Adif(Words a)
    {
        using (ZarvLibrary library = OpenLibrary(a))
        {
            ExpectWords(a, 2);
            Place from = PlaceOption(a, "--from");
            int flags = a.Has("--overwrite") ? StationNative.ZARV_ADIF_OVERWRITE : 0;
            double radius = RadiusOf(a);
            string input = a.Positional[1], output = a.Get("--out", "-");
            if (a.Has("--out") && Station.SameFile(input, output))
                throw new BadInput("--out names the log itself; write to another file, a log " +
                                   "is never changed in place");
            using (var countries = new Countries(CountriesPath(a), LookupMode.Snapshot, library))
            {
                StationNative.zarv_adif_summary s = Station.AdifEnrich(
                    countries, input, output, from != null ? from.Locator : null, flags, radius);
                var added = new StringBuilder();
                int contradicted = 0;
                for (int i = 0; i <= StationNative.ZARV_ADIF_DISTANCE; ++i)
                {
                    added.Append((i > 0 ? ", " : "") + AdifFields[i] + " " + s.added[i]);
                    if (s.replaced[i] > 0)
                        added.Append(" (" + s.replaced[i] + " replaced)");
                    contradicted += s.contradicted[i];
                }
                int myGrid = s.added[StationNative.ZARV_ADIF_MY_GRIDSQUARE];
                if (myGrid > 0)
                    added.Append(", MY_GRIDSQUARE " + myGrid);
                string more = "";
                if (contradicted > 0)
                    more = "; " + Counted(contradicted, "field", "fields") + " of the log " +
                           (contradicted == 1 ? "says" : "say") + " otherwise than the country " +
                           "file (--report FILE lists them)";
                if (s.end_tag != 0)
                    more += "; the log's end-of-file tag ends it";
                Console.Error.WriteLine("Example: {0}; added {1}; {2} without a call " +
                                        "sign, {3} with no country{4}",
                                        Counted(s.records, "record", "records"), added,
                                        s.without_call, s.no_country, more);
                return 0;
            }
        }
    }

    // The day printed on a map: SOURCE_DATE_EPOCH's when it is set (a build
    // that must come out the same each time), else null for today's.
    static string MapDate()
    {
        double? seconds = Station.TryNumber(Environment.GetEnvironmentVariable("SOURCE_DATE_EPOCH")
                                            ?? "");
        if (seconds == null || seconds < 0 || seconds > 253402300799.0 ||
            seconds != Math.Floor(seconds.Value))
            return null;
        return new DateTime(1970, 1, 1, 0, 0, 0, DateTimeKind.Utc).AddSeconds(seconds.Value)
            .ToString("yyyy-MM-dd", CultureInfo.InvariantCulture);
    }

    static int Map(Words a)
    {
        using (ZarvLibrary library = OpenLibrary(a))
        {
            ExpectWords(a, 1);
            Place from = PlaceOption(a, "--from");
            if (from == null)
                throw new BadInput("map needs --from LOCATOR|LAT,LON");
            double radius = RadiusOf(a);
            string call = null;
            if (a.Has("--call"))
            {
                call = Station.CallSign(a.Get("--call", ""));
                if (call == null)
                    throw new BadInput("--call " + Quoted(a.Get("--call", "")) +
                                       " is not a call sign");
            }
            string paper = a.Get("--paper", "a4");
            int paperSize = paper == "a4" ? StationNative.ZARV_PAPER_A4
                          : paper == "letter" ? StationNative.ZARV_PAPER_LETTER
                          : paper == "a3" ? StationNative.ZARV_PAPER_A3
                          : paper == "tabloid" ? StationNative.ZARV_PAPER_TABLOID : -1;
            if (paperSize < 0)
                throw new BadInput("--paper " + Quoted(paper) +
                                   " is not a4, letter, a3 or tabloid");
            string output = a.Get("--out", "beam-map.svg");
            using (var countries = new Countries(CountriesPath(a), LookupMode.Live, library))
            {
                StationNative.zarv_map_summary s = Station.MapWrite(
                    countries, from.Locator, output, call, null, paperSize,
                    a.Has("--dxcc") ? StationNative.ZARV_MAP_DXCC_ONLY : 0, radius,
                    DataFile("land.txt"), MapDate());
                Print("wrote " + output + ": " + Counted(s.countries, "country", "countries") +
                      " from " + from.Locator);
                return 0;
            }
        }
    }

    static string StatusText(CallStatus status)
    {
        switch (status)
        {
        case CallStatus.Found: return "found";
        case CallStatus.MaritimeMobile: return "maritime mobile";
        case CallStatus.AeronauticalMobile: return "aeronautical mobile";
        case CallStatus.NotACall: return "not a call sign";
        default: return "no country";
        }
    }

    // Each call of a file, resolved and shown field by field.
    static int Resolve(Words a)
    {
        using (ZarvLibrary library = OpenLibrary(a))
        {
            ExpectWords(a, 2);
            string[] lines = File.ReadAllLines(a.Positional[1]);
            using (var countries = new Countries(CountriesPath(a), LookupMode.Snapshot, library))
            {
                foreach (string line in lines)
                {
                    if (line.Trim().Length == 0 || line.StartsWith("#", StringComparison.Ordinal))
                        continue;
                    int bar = line.IndexOf('|');
                    string typed = bar < 0 ? line : line.Substring(0, bar);
                    Country c = countries.Resolve(typed);
                    Print(string.Join("|", typed, StatusText(c.Status), c.Entity, c.Prefix,
                                      c.Dxcc.ToString(CultureInfo.InvariantCulture),
                                      c.Cq.ToString(CultureInfo.InvariantCulture),
                                      c.Itu.ToString(CultureInfo.InvariantCulture), c.Continent,
                                      Fixed(c.Latitude, 2), Fixed(c.Longitude, 2)));
                }
            }
        }
        return 0;
    }
}

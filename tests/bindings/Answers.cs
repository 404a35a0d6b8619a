// Answers.cs: the C# binding (bindings/csharp/Zarv.cs) answers what
// test_bindings.py asks, one line out for each line in:
//   Answers.exe table TABLE COUNTRIES [LIBRARY]
//       each call of the shared table of calls (tests/data/station_calls.txt)
//       resolved through the station's C face, as the table writes it:
//       TYPED|STATUS|ENTITY|PREFIX|DXCC|CQ|ITU|CONTINENT|LAT|LON
//   Answers.exe log TABLE LOG COUNTRIES
//       each line of the shared table of a log's statuses
//       (tests/data/log_status.txt) answered through the C face's zarv_log_*
//       over LOG, a handle opened for each line with its sources:
//       STATUS|DUPE|DXCC|DELETED, or no-entity|0|0|0
//   Answers.exe dll INDEX DATA < REQUESTS
//       zarv_dll's exports through UoAngle, ZarvDll and UoQrz (header and
//       block read INDEX, data reads DATA); numbers in and
//       out as the 16 hex digits of their bits, so that no formatting stands
//       between the faces: ewinkel N1 N2 O1 O2, angle N1 N2 E, r O1 O2,
//       terms SINN2 SINN1 COSN1 E, header, block KEYLEN CURPOS, strcmp A B,
//       data OFFSET.
using System;
using System.Globalization;
using System.IO;
using Zarv;

static class Answers
{
    static int Main(string[] args)
    {
        if (args.Length >= 3 && args[0] == "table")
            return Table(args[1], args[2], args.Length > 3 ? args[3] : null);
        if (args.Length == 3 && args[0] == "dll")
            return Dll(args[1], args[2]);
        if (args.Length == 4 && args[0] == "log")
            return Log(args[1], args[2], args[3]);
        Console.Error.WriteLine("usage: Answers.exe table TABLE COUNTRIES [LIBRARY] | " +
                                "dll INDEX DATA | log TABLE LOG COUNTRIES");
        return 2;
    }

    static string Status(CallStatus status)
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

    static int Table(string table, string index, string libraryPath)
    {
        var invariant = CultureInfo.InvariantCulture;
        using (var library = libraryPath == null ? null : new ZarvLibrary(libraryPath))
        using (var countries = new Countries(index, LookupMode.Snapshot, library))
        {
            foreach (string line in File.ReadAllLines(table))
            {
                if (line.Trim().Length == 0 || line.StartsWith("#", StringComparison.Ordinal))
                    continue;
                string typed = line.Split('|')[0];
                Country c = countries.Resolve(typed);
                Console.WriteLine(string.Join("|", typed, Status(c.Status), c.Entity, c.Prefix,
                                              c.Dxcc.ToString(invariant), c.Cq.ToString(invariant),
                                              c.Itu.ToString(invariant), c.Continent,
                                              c.Latitude.ToString("F2", invariant),
                                              c.Longitude.ToString("F2", invariant)));
            }
        }
        return 0;
    }

    static readonly string[] LogStatuses = { "new-one", "new-band", "new-mode", "new-slot",
                                             "worked", "confirmed" };

    static int Sources(string names)
    {
        int sources = 0;
        foreach (string name in names.Split(','))
            sources |= name == "lotw" ? StationNative.ZARV_LOG_LOTW
                     : name == "card" ? StationNative.ZARV_LOG_CARD : StationNative.ZARV_LOG_EQSL;
        return sources;
    }

    static byte[] Field(string text) { return text == "-" ? null : HostText.Encode(text); }

    static int Log(string table, string path, string index)
    {
        using (var countries = new Countries(index, LookupMode.Snapshot, null))
        {
            foreach (string line in File.ReadAllLines(table))
            {
                if (line.Length == 0 || line.StartsWith("#", StringComparison.Ordinal))
                    continue;
                string[] f = line.Split('|');
                var options = new StationNative.zarv_log_options
                {
                    countries = countries.Handle.DangerousGetHandle(),
                    confirmed_by = Sources(f[0]),
                };
                using (LogHandle log = StationNative.zarv_log_open(
                           HostText.Encode(path), new[] { options }))
                {
                    if (log.IsInvalid)
                        throw new InvalidOperationException(Station.Error());
                    StationNative.zarv_log_answer a;
                    int status = StationNative.zarv_log_status(log, HostText.Encode(f[1]),
                                                               Field(f[2]), Field(f[3]), out a);
                    if (status == StationNative.ZARV_NO_COUNTRY)
                        Console.WriteLine("no-entity|0|0|0");
                    else if (status != StationNative.ZARV_FOUND)
                        Console.WriteLine("status " + status + ": " + Station.Error());
                    else
                        Console.WriteLine(string.Join("|", LogStatuses[a.status], a.dupe, a.dxcc,
                                                      a.deleted));
                }
            }
        }
        return 0;
    }

    static double Number(string bits)
    {
        return BitConverter.Int64BitsToDouble(long.Parse(bits, NumberStyles.HexNumber));
    }

    static string Bits(double value)
    {
        return BitConverter.DoubleToInt64Bits(value).ToString("x16");
    }

    static int Dll(string index, string data)
    {
        using (var angle = new UoAngle())
        using (var terms = new ZarvDll())
        using (var qrz = new UoQrz())
        {
            string line;
            while ((line = Console.ReadLine()) != null)
            {
                string[] w = line.Split(' ');
                switch (w[0])
                {
                    case "ewinkel":
                        Console.WriteLine(Bits(angle.Ewinkel(Number(w[1]), Number(w[2]),
                                                             Number(w[3]), Number(w[4]))));
                        break;
                    case "angle":
                        Console.WriteLine(Bits(angle.Angle(Number(w[1]), Number(w[2]),
                                                           Number(w[3]))));
                        break;
                    case "r":
                        Console.WriteLine(Bits(angle.R(Number(w[1]), Number(w[2]))));
                        break;
                    case "terms":
                        Console.WriteLine(Bits(terms.Angle(Number(w[1]), Number(w[2]),
                                                           Number(w[3]), Number(w[4]))));
                        break;
                    case "header":
                        IndexHeader h = qrz.Header(index);
                        Console.WriteLine(string.Join("|", h.Position.ToString(), Text(h.DataName),
                                                      Text(h.BytesPerKey), Text(h.NumKeys),
                                                      Text(h.KeyLen), Text(h.Version)));
                        break;
                    case "block":
                        byte[] block;
                        int after = qrz.IndexBlock(index, int.Parse(w[1]), int.Parse(w[2]),
                                                   out block);
                        Console.WriteLine(after + "|" + Text(block));
                        break;
                    case "strcmp":
                        Console.WriteLine(qrz.Compare(HostText.Encode(w[1]),
                                                      HostText.Encode(w[2])));
                        break;
                    case "data":
                        byte[] found = qrz.Data(data, int.Parse(w[1]));
                        Console.WriteLine(found == null ? "-" : Text(found));
                        break;
                    default:
                        Console.Error.WriteLine("Answers.exe: no request " + w[0]);
                        return 2;
                }
            }
        }
        return 0;
    }

    static string Text(byte[] bytes) { return HostText.Latin1(bytes); }
}

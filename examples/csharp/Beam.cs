// Beam.cs: the country of a call sign and the short path to it from the
// station's locator, through the C# binding (bindings/csharp/Zarv.cs).
//   mcs Beam.cs Zarv.cs && mono Beam.exe        (csc on Windows)
using System;

static class Beam
{
    static int Main()
    {
        using (var cty = new Zarv.Countries())               // countries.idx where the station finds it
        {
            Zarv.Country c = cty.Resolve("dl1abc/p");
            if (!c.Found)
                return 1;
            Zarv.Paths p = Zarv.Station.Beam(Zarv.Station.LocatorCentre("JO62QM"),
                                             new Zarv.Position(c.Latitude, c.Longitude));
            Console.WriteLine("{0}: {1} degrees, {2:F0} km", c.Entity,
                              Zarv.Station.BearingText(p.ShortBearing), p.ShortKm);
        }
        return 0;
    }
}

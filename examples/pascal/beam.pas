{ beam.pas: the country of a call sign and the short path to it from the
  station's locator, through the Pascal binding (bindings/pascal/zarv.pas).
    fpc -Fu../../bindings/pascal beam.pas && ./beam        (Delphi: add zarv.pas) }
program beam;

{$mode objfpc}{$H+}

uses
  SysUtils, zarv;

var
  Countries: TZarvCountries;
  C: TZarvCountry;
  Lat, Lon: Double;
  P: TZarvPaths;
begin
  Countries := TZarvCountries.Create; { countries.idx where the station finds it }
  try
    C := Countries.Resolve('dl1abc/p');
    if (C.status <> ZARV_FOUND) or not ZarvLocatorCentre('JO62QM', Lat, Lon) then
      Halt(1);
    P := ZarvBeam(Lat, Lon, C.latitude, C.longitude);
    WriteLn(ZarvField(C.entity), ': ', ZarvBearingText(P.short_bearing), ' degrees, ',
      FormatFloat('0', P.short_km), ' km');
  finally
    Countries.Free;
  end;
end.

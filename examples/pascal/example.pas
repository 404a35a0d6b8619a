{ example.pas: commands of zarv-host in Pascal through the unit zarv:
  bearing and lookup over zarv_dll's exports, beam, locator, adif and map
  over the station's (zarv_station). Standard output and exit codes are
  zarv-host's, line for line.

    example bearing LAT1 LON1 LAT2 LON2
    example lookup CALL [--index NAME.idx]
    example beam CALL|FILE|- [--from LOCATOR|LAT,LON] [--to LOCATOR|LAT,LON]
            [--radius KM] [--countries NAME.idx] [--count]
    example locator LAT,LON|LOCATOR... [--precision 4|6|8]
    example adif IN.adi [--from LOCATOR|LAT,LON] [--out OUT.adi] [--overwrite]
            [--countries NAME.idx] [--radius KM]
    example map --from LOCATOR|LAT,LON [--call CALL] [--paper a4|letter] [--dxcc]
            [--out FILE.svg] [--radius KM] [--countries NAME.idx]
    example resolve FILE [--countries NAME.idx]

  resolve answers each line of FILE (its call sign up to the first '|';
  lines that are blank or begin with '#' skipped) as
  TYPED|STATUS|ENTITY|PREFIX|DXCC|CQ|ITU|CONTINENT|LAT|LON. The station's
  commands take --library PATH to load another zarv_dll.

  Exit codes: 0 done, 1 not found, 2 bad input, 3 an index or library that
  cannot be used. Builds with Free Pascal (fpc example.pas) and Delphi. }
program example;

{$IFDEF FPC}
  {$MODE DELPHI}
  {$H+}
{$ENDIF}
{$IFDEF MSWINDOWS}
  {$APPTYPE CONSOLE}
{$ENDIF}

uses
  SysUtils, Math, DateUtils, zarv;

const
  { Typed, so that every step rounds to double as zarv-host's does. }
  Pi: Double = 3.141592653589793;
  Radian: Double = 180.0;

{ The terms of the bearing from terms come from the C library's sine and
  cosine, as zarv-host's do; Pascal's own round some arguments differently in
  the last place, and the bearing would show it. }
{$IFDEF MSWINDOWS}
function c_sin(X: Double): Double; cdecl; external 'msvcrt.dll' name 'sin';
function c_cos(X: Double): Double; cdecl; external 'msvcrt.dll' name 'cos';
{$ELSE}
function c_sin(X: Double): Double; cdecl; external 'm' name 'sin';
function c_cos(X: Double): Double; cdecl; external 'm' name 'cos';
{$ENDIF}

type
  EBadInput = class(Exception);
  EUnusable = class(Exception);

function Number(const Text, What: AnsiString): Double;
var
  Code: Integer;
begin
  Val(Text, Result, Code);
  if (Text = '') or (Code <> 0) or IsNan(Result) or IsInfinite(Result) then
    raise EBadInput.Create(What + ' ''' + Text + ''' is not a number');
end;

function Latitude(const Text, What: AnsiString): Double;
begin
  Result := Number(Text, What);
  if (Result < -90) or (Result > 90) then
    raise EBadInput.Create(What + ' ' + Text + ' is outside -90 to 90');
end;

type
  TDigits = array of Byte;

{ Puts a digit in front of the others: a carry out of the highest place. }
procedure PrependDigit(var Digits: TDigits; Digit: Byte);
var
  I: Integer;
begin
  SetLength(Digits, Length(Digits) + 1);
  for I := High(Digits) downto 1 do
    Digits[I] := Digits[I - 1];
  Digits[0] := Digit;
end;

{ printf's "%.Nf": the exact binary value of V, written out digit by digit,
  rounded to N decimals with ties to even, as the C library does it. }
function FixedText(V: Double; Decimals: Integer): AnsiString;
var
  Bits, Mantissa: UInt64;
  Digits: TDigits;
  Exponent, Fraction, IntLen, Keep, Carry, Current, I: Integer;
  Negative, Up, RestNonZero: Boolean;
  Text: AnsiString;
begin
  Move(V, Bits, SizeOf(Bits));
  Negative := (Bits shr 63) <> 0;
  Exponent := Integer((Bits shr 52) and $7FF);
  Mantissa := Bits and UInt64($FFFFFFFFFFFFF);
  if Exponent = 0 then
    Exponent := 1
  else
    Mantissa := Mantissa or (UInt64(1) shl 52);
  Exponent := Exponent - 1075;
  Text := IntToStr(Int64(Mantissa));
  SetLength(Digits, Length(Text));
  for I := 1 to Length(Text) do
    Digits[I - 1] := Ord(Text[I]) - Ord('0');
  Fraction := 0;
  while Exponent > 0 do
  begin
    Carry := 0;
    for I := High(Digits) downto 0 do
    begin
      Current := Digits[I] * 2 + Carry;
      Digits[I] := Current mod 10;
      Carry := Current div 10;
    end;
    if Carry > 0 then
      PrependDigit(Digits, Carry);
    Dec(Exponent);
  end;
  while Exponent < 0 do
  begin
    Carry := 0;
    for I := 0 to High(Digits) do
    begin
      Current := Carry * 10 + Digits[I];
      Digits[I] := Current div 2;
      Carry := Current mod 2;
    end;
    if Carry > 0 then
    begin
      SetLength(Digits, Length(Digits) + 1);
      Digits[High(Digits)] := 5;
      Inc(Fraction);
    end;
    Inc(Exponent);
  end;
  IntLen := Length(Digits) - Fraction;
  Keep := IntLen + Decimals;
  if Keep >= Length(Digits) then
  begin
    I := Length(Digits);
    SetLength(Digits, Keep);
    for I := I to Keep - 1 do
      Digits[I] := 0;
  end
  else
  begin
    RestNonZero := False;
    for I := Keep + 1 to High(Digits) do
      RestNonZero := RestNonZero or (Digits[I] <> 0);
    Up := (Digits[Keep] > 5) or ((Digits[Keep] = 5) and (RestNonZero or Odd(Digits[Keep - 1])));
    SetLength(Digits, Keep);
    I := Keep - 1;
    while Up and (I >= 0) do
    begin
      Digits[I] := Digits[I] + 1;
      Up := Digits[I] = 10;
      if Up then
        Digits[I] := 0;
      Dec(I);
    end;
    if Up then
    begin
      PrependDigit(Digits, 1);
      Inc(IntLen);
    end;
  end;
  Result := '';
  for I := 0 to IntLen - 1 do
    if (Result <> '') or (Digits[I] <> 0) or (I = IntLen - 1) then
      Result := Result + AnsiChar(Ord('0') + Digits[I]);
  if Decimals > 0 then
  begin
    Result := Result + '.';
    for I := IntLen to IntLen + Decimals - 1 do
      Result := Result + AnsiChar(Ord('0') + Digits[I]);
  end;
  if Negative then
    Result := '-' + Result;
end;

function Radians(Degrees: Double): Double;
begin
  Result := (Degrees * Pi) / Radian;
end;

{ West of the first point's meridian the bearing is measured the other way round. }
function FullCircle(Bearing, EastWest: Double): Double;
begin
  if (EastWest < 0) and (Bearing > 0) then
    Result := 360.0 - Bearing
  else
    Result := Bearing;
end;

function Bearing: Integer;
var
  N1, O1, N2, O2, E, EastWest: Double;
  Angle: TUoAngle;
  Terms: TZarvDll;
begin
  N1 := Latitude(ParamStr(2), 'LAT1');
  O1 := Number(ParamStr(3), 'LON1');
  N2 := Latitude(ParamStr(4), 'LAT2');
  O2 := Number(ParamStr(5), 'LON2');
  Angle := TUoAngle.Create;
  Terms := TZarvDll.Create;
  try
    E := Angle.Ewinkel(N1, N2, O1, O2);
    EastWest := Angle.R(O1, O2);
    WriteLn('central angle:      ', FixedText(E, 9), ' rad');
    WriteLn('distance:           ', FixedText(E * 6371.0, 3), ' km (radius 6371 km)');
    WriteLn('bearing:            ', FixedText(FullCircle(Angle.Angle(N1, N2, E), EastWest), 3),
      ' degrees');
    WriteLn('bearing from terms: ', FixedText(FullCircle(Terms.Angle(c_sin(Radians(N2)),
      c_sin(Radians(N1)), c_cos(Radians(N1)), E), EastWest), 3), ' degrees');
  finally
    Terms.Free;
    Angle.Free;
  end;
  Result := 0;
end;

function HeaderNumber(const Text, Field: AnsiString): Int64;
var
  I: Integer;
begin
  if (Text = '') or (Length(Text) > 7) then
    raise EUnusable.Create('index header damaged: ' + Field + ' is not a number');
  for I := 1 to Length(Text) do
    if not (Text[I] in ['0'..'9']) then
      raise EUnusable.Create('index header damaged: ' + Field + ' is not a number');
  Result := StrToInt64(Text);
end;

{ The sample index beside the program or in ../share/zarv_dll/, as zarv-host looks. }
function SampleIndex: AnsiString;
var
  Folder: AnsiString;
begin
  Folder := ExtractFilePath(ParamStr(0));
  Result := Folder + 'sample.idx';
  if FileExists(Result) then
    Exit;
  Result := Folder + '..' + PathDelim + 'share' + PathDelim + 'zarv_dll' + PathDelim +
    'sample.idx';
  if not FileExists(Result) then
    raise EUnusable.Create('no sample index beside the program or in ../share/zarv_dll; ' +
      'name one with --index');
end;

{ What a look-up compares before and after its search: the file the name
  stands for (its size and time) and its header's texts. Each rebuild writes
  a new file with a data file name of its own, so two equal ones are one
  version of the index. }
function VersionOf(Qrz: TUoQrz; const Index: AnsiString; out Header: TZarvIndexHeader): AnsiString;
var
  Found: TSearchRec;
begin
  if FindFirst(Index, faAnyFile, Found) <> 0 then
    raise EUnusable.Create('cannot open the index ' + Index);
  Result := IntToStr(Found.Size) + '/' + IntToStr(Found.Time);
  FindClose(Found);
  Header := Qrz.Header(Index);
  Result := Result + '/' + IntToStr(Header.Position) + '/' + Header.DataName + '/' +
    Header.BytesPerKey + '/' + Header.NumKeys + '/' + Header.KeyLen + '/' + Header.Version;
end;

{ One binary search on one version of the index, with zarv-host's checks:
  True and the value when the call is there. }
function Search(Qrz: TUoQrz; const Index, Call: AnsiString; const Header: TZarvIndexHeader;
  out Value: AnsiString): Boolean;
var
  Data, Key: AnsiString;
  BytesPerKey, NumKeys, KeyLen, First, Last, Middle: Int64;
  Position, After: Int32;
  Order: Int16;
begin
  Result := False;
  Value := '';
  if (Header.Position <> 48) or (Header.Version <> '1') then
    raise EUnusable.Create('not an index of version 1: ' + Index);
  BytesPerKey := HeaderNumber(Header.BytesPerKey, 'BytesPerKey');
  NumKeys := HeaderNumber(Header.NumKeys, 'NumKeys');
  KeyLen := HeaderNumber(Header.KeyLen, 'KeyLen');
  if (KeyLen < 1) or (KeyLen > 6) or (BytesPerKey < KeyLen) then
    raise EUnusable.Create('index header damaged: KeyLen or BytesPerKey');
  if (Header.DataName = '') or (Header.DataName = '.') or (Header.DataName = '..') or
    (LastDelimiter('/\:', Header.DataName) > 0) then
    raise EUnusable.Create('index header damaged: DataName is not a plain file name');
  Data := ExtractFilePath(ExpandFileName(Index)) + Header.DataName;
  if 48 + NumKeys * BytesPerKey > High(Int32) then
    raise EUnusable.Create('index too large for 32-bit positions');
  if not FileExists(Data) then
    raise EUnusable.Create('cannot open the data file ' + Data);

  First := 0;
  Last := NumKeys - 1;
  while First <= Last do
  begin
    Middle := First + (Last - First) div 2;
    Position := Int32(48 + Middle * BytesPerKey);
    After := Qrz.IndexBlock(Index, Int32(KeyLen), Position, Key);
    if After <> Position + KeyLen then
      raise EUnusable.Create('index damaged: key ' + IntToStr(Middle) + ' is cut short');
    Order := Qrz.Compare(Call, Key);
    if Order = 0 then
    begin
      if not Qrz.Data(Data, Int32(Middle * 20), Value) then
        raise EUnusable.Create('cannot read the data file ' + Data);
      Result := True;
      Exit;
    end;
    if Order < 0 then
      Last := Middle - 1
    else
      First := Middle + 1;
  end;
end;

function Lookup: Integer;
var
  Call, Index, Before, Value: AnsiString;
  Header, Again: TZarvIndexHeader;
  I, Attempt: Int32;
  Found: Boolean;
  Trouble: AnsiString;
  Qrz: TUoQrz;
begin
  { Call signs are upper case, however they were typed: a-z become A-Z. }
  Call := ParamStr(2);
  for I := 1 to Length(Call) do
    if Call[I] in ['a'..'z'] then
      Call[I] := Chr(Ord(Call[I]) - 32);
  Index := '';
  I := 3;
  while I <= ParamCount do
  begin
    if (ParamStr(I) = '--index') and (I < ParamCount) then
    begin
      Index := ParamStr(I + 1);
      Inc(I, 2);
    end
    else
      raise EBadInput.Create('unknown argument ' + ParamStr(I));
  end;
  if Index = '' then
    Index := SampleIndex;
  Qrz := TUoQrz.Create;
  try
    { A rebuild may rename a new index in while the search runs: only an
      index that stayed the same from the first header read to the last
      gives an answer; otherwise the search starts again. }
    for Attempt := 0 to 9 do
    begin
      if Attempt > 0 then
        Sleep(Min(1 shl Attempt, 100));
      Before := VersionOf(Qrz, Index, Header);
      Trouble := '';
      Found := False;
      try
        Found := Search(Qrz, Index, Call, Header, Value);
      except
        on E: EUnusable do
          Trouble := E.Message;
      end;
      if VersionOf(Qrz, Index, Again) <> Before then
        Continue;
      if Trouble <> '' then
        raise EUnusable.Create(Trouble);
      if Found then
      begin
        WriteLn(Call, ': ', Value);
        Result := 0;
      end
      else
      begin
        WriteLn(Call, ': not found');
        Result := 1;
      end;
      Exit;
    end;
  finally
    Qrz.Free;
  end;
  raise EUnusable.Create('the index ' + Index + ' kept changing; try again');
end;


{ ---------------------------------------------------------------------------
  The station's commands, over zarv_station }

const
  OptionNames: array[0..11] of AnsiString = ('--library', '--radius', '--from', '--to',
    '--countries', '--count', '--precision', '--out', '--overwrite', '--call', '--paper',
    '--dxcc');
  OptionTakesValue: array[0..11] of Boolean = (True, True, True, True, True, False, True, True,
    False, True, True, False);
  AdifFields: array[0..ZARV_ADIF_FIELDS - 1] of AnsiString = ('COUNTRY', 'DXCC', 'CQZ', 'ITUZ',
    'CONT', 'DISTANCE', 'MY_GRIDSQUARE');

type
  { A command line: positional words in order, options by name. }
  TWords = record
    Positional: array of AnsiString;
    Names, Values: array of AnsiString;
  end;

function Has(const A: TWords; const Name: AnsiString): Boolean;
var
  I: Integer;
begin
  Result := False;
  for I := 0 to High(A.Names) do
    if A.Names[I] = Name then
      Result := True;
end;

function Get(const A: TWords; const Name, Fallback: AnsiString): AnsiString;
var
  I: Integer;
begin
  Result := Fallback;
  for I := 0 to High(A.Names) do
    if A.Names[I] = Name then
      Result := A.Values[I];
end;

function ReadWords: TWords;
var
  I, J, Option: Integer;
  Word: AnsiString;
begin
  Result.Positional := nil;
  Result.Names := nil;
  Result.Values := nil;
  I := 1;
  while I <= ParamCount do
  begin
    Word := ParamStr(I);
    { -33.9 and -33.9,18.4 are a number and a position, '-' standard input. }
    if (Length(Word) > 1) and (Word[1] = '-') and not (Word[2] in ['0'..'9', '.']) then
    begin
      Option := -1;
      for J := 0 to High(OptionNames) do
        if OptionNames[J] = Word then
          Option := J;
      if Option < 0 then
        raise EBadInput.Create('unknown option ' + Word);
      SetLength(Result.Names, Length(Result.Names) + 1);
      SetLength(Result.Values, Length(Result.Values) + 1);
      Result.Names[High(Result.Names)] := Word;
      Result.Values[High(Result.Values)] := '';
      if OptionTakesValue[Option] then
      begin
        if I >= ParamCount then
          raise EBadInput.Create(Word + ' needs a value');
        Inc(I);
        Result.Values[High(Result.Values)] := ParamStr(I);
      end;
    end
    else
    begin
      SetLength(Result.Positional, Length(Result.Positional) + 1);
      Result.Positional[High(Result.Positional)] := Word;
    end;
    Inc(I);
  end;
end;

{ A count with its noun, one or many: '1 record', '2 records'. }
function Counted(Count: Integer; const One, Many: AnsiString): AnsiString;
begin
  if Count = 1 then
    Result := IntToStr(Count) + ' ' + One
  else
    Result := IntToStr(Count) + ' ' + Many;
end;

procedure ExpectWords(const A: TWords; Count: Integer);
begin
  if Length(A.Positional) <> Count then
    raise EBadInput.Create(A.Positional[0] + ' takes ' + Counted(Count - 1, 'word', 'words') +
      ', not ' + IntToStr(Length(A.Positional) - 1));
end;

function Quoted(const Text: AnsiString): AnsiString;
begin
  Result := '''' + ZarvMessageText(Text) + '''';
end;

function RadiusOf(const A: TWords): Double;
begin
  if not ZarvNumber(Get(A, '--radius', '6371'), Result) then
    raise EBadInput.Create('radius ' + Quoted(Get(A, '--radius', '6371')) + ' is not a number');
  if not ((Result >= 1) and (Result <= 1e6)) then
    raise EBadInput.Create('the radius must be from 1 to 1000000 km');
end;

{ A place given with an option: a locator (its centre) or LAT,LON; False
  when the option is not given. }
function PlaceOption(const A: TWords; const Option: AnsiString; out Place: TZarvPlace): Boolean;
begin
  Result := Has(A, Option);
  if Result and not ZarvPlace(Get(A, Option, ''), Place) then
    raise EBadInput.Create(Quoted(Get(A, Option, '')) +
      ' is not a locator of 4, 6 or 8 characters, nor LAT,LON');
end;

{ A data file of the station where the library looks (beside itself, in
  ../share/zarv_dll/ from it, beside the program); '' when none has it. }
function CountriesPath(const A: TWords): AnsiString;
var
  Given: AnsiString;
begin
  if Has(A, '--countries') then
  begin
    Given := Get(A, '--countries', '');
    if not ZarvIsRegularFile(Given) and ZarvIsRegularFile(Given + '.idx') then
      Result := Given + '.idx'
    else
      Result := Given;
    Exit;
  end;
  Result := ZarvDataFile('countries.idx');
  if Result = '' then
    raise EUnusable.Create('no country index beside the library or in ../share/zarv_dll/; ' +
      'name one with --countries');
end;

{ '230 Fed. Rep. of Germany (DL)': the DXCC entity a country counts for. }
function DxccText(const C: TZarvCountry): AnsiString;
begin
  if C.dxcc > 0 then
    Result := IntToStr(C.dxcc)
  else
    Result := '-';
  if ZarvField(C.dxcc_prefix) = '' then
    Result := Result + ' unknown'
  else
    Result := Result + ' ' + ZarvField(C.dxcc_name) + ' (' + ZarvField(C.dxcc_prefix) + ')';
end;

function Degrees(Latitude, Longitude: Double; Decimals: Integer): AnsiString;
begin
  Result := FixedText(Latitude, Decimals) + ',' + FixedText(Longitude, Decimals);
end;

{ A list of calls, one a line, from a file or standard input: CSV. }
function BeamList(const A: TWords; Lib: TZarvLibrary; const Source: AnsiString): Integer;
var
  From: TZarvPlace;
  Station: AnsiString;
  Radius: Double;
  Countries: TZarvCountries;
  S: TZarvCallsSummary;
begin
  Station := '';
  if PlaceOption(A, '--from', From) then
    Station := From.Locator;
  Radius := RadiusOf(A);
  Countries := TZarvCountries.Create(CountriesPath(A), ZARV_SNAPSHOT, Lib);
  try
    S := ZarvCallsFile(Countries, Source, '-', Station, Radius);
  finally
    Countries.Free;
  end;
  WriteLn(ErrOutput, 'example: ', Counted(S.calls, 'call', 'calls'), ': ', S.found,
    ' with a country, ', S.no_country, ' without, ',
    Counted(S.not_calls, 'not a call', 'not calls'));
  if (S.calls > 0) and (S.not_calls = S.calls) then
    Result := 2
  else
    Result := 0;
end;

function Beam(const A: TWords; Lib: TZarvLibrary): Integer;
var
  Word, Call: AnsiString;
  From, Towards: TZarvPlace;
  HasFrom, HasTo: Boolean;
  Radius: Double;
  Countries: TZarvCountries;
  C: TZarvCountry;
  P: TZarvPaths;
begin
  ExpectWords(A, 2);
  Word := A.Positional[1];
  if not ZarvCallSign(Word, Call) then
    Call := '';
  if (Word = '-') or ((Call = '') and ZarvIsRegularFile(Word)) then
  begin
    if Has(A, '--to') then
      raise EBadInput.Create('--to goes with one CALL, not a list');
    Result := BeamList(A, Lib, Word);
    Exit;
  end;
  if Call = '' then
    raise EBadInput.Create(Quoted(Word) + ' is not a call sign: letters, digits and ''/''');
  HasFrom := PlaceOption(A, '--from', From);
  HasTo := PlaceOption(A, '--to', Towards);
  Radius := RadiusOf(A);
  Countries := TZarvCountries.Create(CountriesPath(A), ZARV_LIVE, Lib);
  try
    C := Countries.Resolve(Call);
    case C.status of
      ZARV_MARITIME: WriteLn(Call, ': maritime mobile, no country');
      ZARV_AERONAUTICAL: WriteLn(Call, ': aeronautical mobile, no country');
      ZARV_FOUND:
        begin
          WriteLn(Call, ': ', ZarvField(C.entity), ' (', ZarvField(C.prefix), '), ',
            ZarvField(C.continent), ', CQ ', C.cq, ', ITU ', C.itu);
          WriteLn('dxcc: ', DxccText(C), ', ', ZarvUtcText(C.utc_offset));
          WriteLn('position: ', Degrees(C.latitude, C.longitude, 2), ' (',
            ZarvLocator(C.latitude, C.longitude, 6), ')');
          if HasTo then
            WriteLn('to: ', Degrees(Towards.Latitude, Towards.Longitude, 2), ' (',
              Towards.Locator, ')');
          if HasFrom then
          begin
            if HasTo then
              P := ZarvBeam(From.Latitude, From.Longitude, Towards.Latitude, Towards.Longitude,
                Radius, Lib)
            else
              P := ZarvBeam(From.Latitude, From.Longitude, C.latitude, C.longitude, Radius, Lib);
            WriteLn('short path: ', ZarvBearingText(P.short_bearing), ' degrees, ',
              FixedText(P.short_km, 0), ' km');
            WriteLn('long path: ', ZarvBearingText(P.long_bearing), ' degrees, ',
              FixedText(P.long_km, 0), ' km');
          end;
        end;
    else
      WriteLn(Call, ': no country');
    end;
    if Has(A, '--count') then
      WriteLn('key reads: ', Countries.KeyReads);
  finally
    Countries.Free;
  end;
  if C.status = ZARV_FOUND then
    Result := 0
  else
    Result := 1;
end;

{ Maidenhead locators both ways; nothing printed unless every word is one. }
function Locators(const A: TWords): Integer;
var
  Precision, Text, Lines: AnsiString;
  Place: TZarvPlace;
  I: Integer;
begin
  if Length(A.Positional) < 2 then
    raise EBadInput.Create('locator takes one or more LAT,LON or LOCATOR, not nothing');
  Precision := Get(A, '--precision', '6');
  if (Precision <> '4') and (Precision <> '6') and (Precision <> '8') then
    raise EBadInput.Create('--precision ' + Quoted(Precision) + ' is not 4, 6 or 8');
  Lines := '';
  for I := 1 to High(A.Positional) do
  begin
    Text := A.Positional[I];
    if Pos(',', Text) > 0 then
    begin
      if not ZarvPlace(Text, Place) then
        raise EBadInput.Create(Quoted(Text) + ' is not LAT,LON');
      Lines := Lines + Text + ': ' + ZarvLocator(Place.Latitude, Place.Longitude,
        Ord(Precision[1]) - Ord('0')) + sLineBreak;
    end
    else
    begin
      if not ZarvPlace(Text, Place) then
        raise EBadInput.Create(Quoted(Text) + ' is not a locator of 4, 6 or 8 characters');
      Lines := Lines + Place.Locator + ': ' + Degrees(Place.Latitude, Place.Longitude, 6) +
        sLineBreak;
    end;
  end;
  Write(Lines);
  Result := 0;
end;

function Adif(const A: TWords; Lib: TZarvLibrary): Integer;
var
  From: TZarvPlace;
  Station, InFile, OutFile, Added, More, Says: AnsiString;
  Flags, I, Contradicted: Integer;
  Radius: Double;
  Countries: TZarvCountries;
  S: TZarvAdifSummary;
begin
  ExpectWords(A, 2);
  Station := '';
  if PlaceOption(A, '--from', From) then
    Station := From.Locator;
  Flags := 0;
  if Has(A, '--overwrite') then
    Flags := ZARV_ADIF_OVERWRITE;
  Radius := RadiusOf(A);
  InFile := A.Positional[1];
  OutFile := Get(A, '--out', '-');
  if Has(A, '--out') and ZarvSameFile(InFile, OutFile) then
    raise EBadInput.Create('--out names the log itself; write to another file, a log is ' +
      'never changed in place');
  Countries := TZarvCountries.Create(CountriesPath(A), ZARV_SNAPSHOT, Lib);
  try
    S := ZarvAdifEnrich(Countries, InFile, OutFile, Station, Flags, Radius);
  finally
    Countries.Free;
  end;
  Added := '';
  Contradicted := 0;
  for I := 0 to ZARV_ADIF_DISTANCE do
  begin
    if I > 0 then
      Added := Added + ', ';
    Added := Added + AdifFields[I] + ' ' + IntToStr(S.added[I]);
    if S.replaced[I] > 0 then
      Added := Added + ' (' + IntToStr(S.replaced[I]) + ' replaced)';
    Contradicted := Contradicted + S.contradicted[I];
  end;
  if S.added[ZARV_ADIF_MY_GRIDSQUARE] > 0 then
    Added := Added + ', MY_GRIDSQUARE ' + IntToStr(S.added[ZARV_ADIF_MY_GRIDSQUARE]);
  More := '';
  Says := 'say';
  if Contradicted = 1 then
    Says := 'says';
  if Contradicted > 0 then
    More := '; ' + Counted(Contradicted, 'field', 'fields') + ' of the log ' + Says +
      ' otherwise than the country file (--report FILE lists them)';
  if S.end_tag <> 0 then
    More := More + '; the log''s end-of-file tag ends it';
  WriteLn(ErrOutput, 'example: ', Counted(S.records, 'record', 'records'), '; added ', Added, '; ',
    S.without_call, ' without a call sign, ', S.no_country, ' with no country', More);
  Result := 0;
end;

{ The day printed on a map: SOURCE_DATE_EPOCH's when it is set (a build that
  must come out the same each time), else '' for today's. }
function MapDate: AnsiString;
var
  Seconds: Double;
begin
  Result := '';
  if ZarvNumber(GetEnvironmentVariable('SOURCE_DATE_EPOCH'), Seconds) and (Seconds >= 0) and
    (Seconds <= 253402300799.0) and (Seconds = Int(Seconds)) then
    Result := FormatDateTime('yyyy"-"mm"-"dd', UnixToDateTime(Trunc(Seconds)));
end;

function Map(const A: TWords; Lib: TZarvLibrary): Integer;
var
  From: TZarvPlace;
  Call, Paper, OutFile: AnsiString;
  Radius: Double;
  PaperSize, Flags: Int32;
  Countries: TZarvCountries;
  S: TZarvMapSummary;
begin
  ExpectWords(A, 1);
  if not PlaceOption(A, '--from', From) then
    raise EBadInput.Create('map needs --from LOCATOR|LAT,LON');
  Radius := RadiusOf(A);
  Call := '';
  if Has(A, '--call') and not ZarvCallSign(Get(A, '--call', ''), Call) then
    raise EBadInput.Create('--call ' + Quoted(Get(A, '--call', '')) + ' is not a call sign');
  Paper := Get(A, '--paper', 'a4');
  if Paper = 'a4' then
    PaperSize := ZARV_PAPER_A4
  else if Paper = 'letter' then
    PaperSize := ZARV_PAPER_LETTER
  else if Paper = 'a3' then
    PaperSize := ZARV_PAPER_A3
  else if Paper = 'tabloid' then
    PaperSize := ZARV_PAPER_TABLOID
  else
    raise EBadInput.Create('--paper ' + Quoted(Paper) + ' is not a4, letter, a3 or tabloid');
  Flags := 0;
  if Has(A, '--dxcc') then
    Flags := ZARV_MAP_DXCC_ONLY;
  OutFile := Get(A, '--out', 'beam-map.svg');
  Countries := TZarvCountries.Create(CountriesPath(A), ZARV_LIVE, Lib);
  try
    S := ZarvMapWrite(Countries, From.Locator, OutFile, Call, '', PaperSize, Flags, Radius, '',
      MapDate);
  finally
    Countries.Free;
  end;
  WriteLn('wrote ', OutFile, ': ', Counted(S.countries, 'country', 'countries'), ' from ',
    From.Locator);
  Result := 0;
end;

function StatusText(Status: Int32): AnsiString;
begin
  case Status of
    ZARV_FOUND: Result := 'found';
    ZARV_MARITIME: Result := 'maritime mobile';
    ZARV_AERONAUTICAL: Result := 'aeronautical mobile';
    ZARV_NOT_A_CALL: Result := 'not a call sign';
  else
    Result := 'no country';
  end;
end;

{ Each call of a file, resolved and shown field by field. }
function Resolve(const A: TWords; Lib: TZarvLibrary): Integer;
var
  Lines: TextFile;
  Line, Typed: AnsiString;
  Countries: TZarvCountries;
  C: TZarvCountry;
begin
  ExpectWords(A, 2);
  Countries := TZarvCountries.Create(CountriesPath(A), ZARV_SNAPSHOT, Lib);
  try
    AssignFile(Lines, A.Positional[1]);
    Reset(Lines);
    try
      while not Eof(Lines) do
      begin
        ReadLn(Lines, Line);
        if (Trim(Line) = '') or (Line[1] = '#') then
          Continue;
        Typed := Line;
        if Pos('|', Line) > 0 then
          Typed := Copy(Line, 1, Pos('|', Line) - 1);
        C := Countries.Resolve(Typed);
        WriteLn(Typed, '|', StatusText(C.status), '|', ZarvField(C.entity), '|',
          ZarvField(C.prefix), '|', C.dxcc, '|', C.cq, '|', C.itu, '|', ZarvField(C.continent),
          '|', FixedText(C.latitude, 2), '|', FixedText(C.longitude, 2));
      end;
    finally
      CloseFile(Lines);
    end;
  finally
    Countries.Free;
  end;
  Result := 0;
end;

function StationCommand: Integer;
var
  A: TWords;
  Lib: TZarvLibrary;
begin
  A := ReadWords;
  if A.Positional[0] = 'locator' then
  begin
    Result := Locators(A);
    Exit;
  end;
  Lib := TZarvLibrary.Create(Get(A, '--library', ''));
  try
    { What the library writes to standard output comes after what was written here. }
    Flush(Output);
    if A.Positional[0] = 'beam' then
      Result := Beam(A, Lib)
    else if A.Positional[0] = 'adif' then
      Result := Adif(A, Lib)
    else if A.Positional[0] = 'map' then
      Result := Map(A, Lib)
    else
      Result := Resolve(A, Lib);
  finally
    Lib.Free;
  end;
end;

begin
  try
    if (ParamStr(1) = 'bearing') and (ParamCount = 5) then
      ExitCode := Bearing
    else if (ParamStr(1) = 'lookup') and (ParamCount >= 2) then
      ExitCode := Lookup
    else if (ParamStr(1) = 'beam') or (ParamStr(1) = 'locator') or (ParamStr(1) = 'adif') or
      (ParamStr(1) = 'map') or (ParamStr(1) = 'resolve') then
      ExitCode := StationCommand
    else
    begin
      WriteLn(ErrOutput, 'usage: example bearing LAT1 LON1 LAT2 LON2');
      WriteLn(ErrOutput, '       example lookup CALL [--index NAME.idx]');
      WriteLn(ErrOutput, '       example beam|locator|adif|map|resolve ...');
      ExitCode := 2;
    end;
  except
    on E: EBadInput do
    begin
      WriteLn(ErrOutput, 'example: ', E.Message);
      ExitCode := 2;
    end;
    on E: EZarvBadInput do
    begin
      WriteLn(ErrOutput, 'example: ', E.Message);
      ExitCode := 2;
    end;
    on E: Exception do
    begin
      WriteLn(ErrOutput, 'example: ', E.Message);
      ExitCode := 3;
    end;
  end;
end.

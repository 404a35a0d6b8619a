{ example.pas: the bearing and look-up commands of zarv-host, in Pascal
  through the unit zarv. Standard output and exit codes are zarv-host's,
  line for line.

    example bearing LAT1 LON1 LAT2 LON2
    example lookup CALL [--index NAME.idx]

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
  SysUtils, Math, zarv;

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

begin
  try
    if (ParamStr(1) = 'bearing') and (ParamCount = 5) then
      ExitCode := Bearing
    else if (ParamStr(1) = 'lookup') and (ParamCount >= 2) then
      ExitCode := Lookup
    else
    begin
      WriteLn(ErrOutput, 'usage: example bearing LAT1 LON1 LAT2 LON2');
      WriteLn(ErrOutput, '       example lookup CALL [--index NAME.idx]');
      ExitCode := 2;
    end;
  except
    on E: EBadInput do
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

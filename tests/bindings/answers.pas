{ answers.pas: the Pascal binding (bindings/pascal/zarv.pas) answers what
  test_bindings.py asks, one line out for each line in, as Answers.cs does:
    answers table TABLE COUNTRIES [LIBRARY]   the shared table of calls
    answers dll INDEX DATA < REQUESTS         zarv_dll's exports, numbers as bits
    answers log TABLE LOG COUNTRIES           the shared table of a log's statuses
                                              through zarv_log_*: STATUS|DUPE|DXCC|DELETED }
program answers;

{$mode objfpc}{$H+}

uses
  SysUtils, zarv;

function Status(Value: Int32): AnsiString;
begin
  case Value of
    ZARV_FOUND: Result := 'found';
    ZARV_MARITIME: Result := 'maritime mobile';
    ZARV_AERONAUTICAL: Result := 'aeronautical mobile';
    ZARV_NOT_A_CALL: Result := 'not a call sign';
  else
    Result := 'no country';
  end;
end;

procedure Table(const TableFile, Index, LibraryPath: AnsiString);
var
  Lines: TextFile;
  Line, Typed: AnsiString;
  Lib: TZarvLibrary;
  Countries: TZarvCountries;
  C: TZarvCountry;
  Decimals: TFormatSettings;
begin
  Decimals := DefaultFormatSettings;
  Decimals.DecimalSeparator := '.';
  Lib := nil;
  if LibraryPath <> '' then
    Lib := TZarvLibrary.Create(LibraryPath);
  Countries := TZarvCountries.Create(Index, ZARV_SNAPSHOT, Lib);
  AssignFile(Lines, TableFile);
  Reset(Lines);
  while not Eof(Lines) do
  begin
    ReadLn(Lines, Line);
    if (Trim(Line) = '') or (Line[1] = '#') then
      Continue;
    Typed := Line;
    if Pos('|', Line) > 0 then
      Typed := Copy(Line, 1, Pos('|', Line) - 1);
    C := Countries.Resolve(Typed);
    WriteLn(Typed, '|', Status(C.status), '|', ZarvField(C.entity), '|', ZarvField(C.prefix),
      '|', C.dxcc, '|', C.cq, '|', C.itu, '|', ZarvField(C.continent), '|',
      FormatFloat('0.00', C.latitude, Decimals), '|', FormatFloat('0.00', C.longitude, Decimals));
  end;
  CloseFile(Lines);
  Countries.Free;
  Lib.Free;
end;

const
  LogStatuses: array[ZARV_LOG_NEW_ONE..ZARV_LOG_CONFIRMED] of AnsiString =
    ('new-one', 'new-band', 'new-mode', 'new-slot', 'worked', 'confirmed');

function Sources(const Names: AnsiString): Int32;
var
  Name: AnsiString;
begin
  Result := 0;
  for Name in Names.Split(',') do
    if Name = 'lotw' then
      Result := Result or ZARV_LOG_LOTW
    else if Name = 'card' then
      Result := Result or ZARV_LOG_CARD
    else
      Result := Result or ZARV_LOG_EQSL;
end;

{ A field of the table: nil for '-' (unknown). }
function Field(const Text: AnsiString): PAnsiChar;
begin
  if Text = '-' then
    Result := nil
  else
    Result := PAnsiChar(Text);
end;

procedure Log(const TableFile, LogFile, Index: AnsiString);
var
  Lines: TextFile;
  Line: AnsiString;
  F: TStringArray;
  Countries: TZarvCountries;
  Options: TZarvLogOptions;
  Handle: TZarvHandle;
  A: TZarvLogAnswer;
  Status: Int32;
begin
  Countries := TZarvCountries.Create(Index, ZARV_SNAPSHOT, nil);
  AssignFile(Lines, TableFile);
  Reset(Lines);
  while not Eof(Lines) do
  begin
    ReadLn(Lines, Line);
    if (Line = '') or (Line[1] = '#') then
      Continue;
    F := Line.Split('|');
    FillChar(Options, SizeOf(Options), 0);
    Options.countries := Countries.Handle;
    Options.confirmed_by := Sources(F[0]);
    Handle := zarv_log_open(PAnsiChar(LogFile), @Options);
    if Handle = nil then
      raise Exception.Create(ZarvStationError);
    Status := zarv_log_status(Handle, PAnsiChar(F[1]), Field(F[2]), Field(F[3]), @A);
    if Status = ZARV_NO_COUNTRY then
      WriteLn('no-entity|0|0|0')
    else if Status <> ZARV_FOUND then
      WriteLn('status ', Status, ': ', ZarvStationError)
    else
      WriteLn(LogStatuses[A.status], '|', A.dupe, '|', A.dxcc, '|', A.deleted);
    zarv_log_close(Handle);
  end;
  CloseFile(Lines);
  Countries.Free;
end;

function Number(const Bits: AnsiString): Double;
var
  Q: Int64;
begin
  Q := StrToInt64('$' + Bits);
  Move(Q, Result, SizeOf(Result));
end;

function Bits(Value: Double): AnsiString;
var
  Q: Int64;
begin
  Move(Value, Q, SizeOf(Q));
  Result := LowerCase(IntToHex(Q, 16));
end;

procedure Dll(const Index, DataFile: AnsiString);
var
  Angle: TUoAngle;
  Terms: TZarvDll;
  Qrz: TUoQrz;
  Line, Found: AnsiString;
  W: TStringArray;
  H: TZarvIndexHeader;
  After: Int32;
begin
  Angle := TUoAngle.Create;
  Terms := TZarvDll.Create;
  Qrz := TUoQrz.Create;
  while not Eof(Input) do
  begin
    ReadLn(Line);
    W := Line.Split(' ');
    if W[0] = 'ewinkel' then
      WriteLn(Bits(Angle.Ewinkel(Number(W[1]), Number(W[2]), Number(W[3]), Number(W[4]))))
    else if W[0] = 'angle' then
      WriteLn(Bits(Angle.Angle(Number(W[1]), Number(W[2]), Number(W[3]))))
    else if W[0] = 'r' then
      WriteLn(Bits(Angle.R(Number(W[1]), Number(W[2]))))
    else if W[0] = 'terms' then
      WriteLn(Bits(Terms.Angle(Number(W[1]), Number(W[2]), Number(W[3]), Number(W[4]))))
    else if W[0] = 'header' then
    begin
      H := Qrz.Header(Index);
      WriteLn(H.Position, '|', H.DataName, '|', H.BytesPerKey, '|', H.NumKeys, '|', H.KeyLen,
        '|', H.Version);
    end
    else if W[0] = 'block' then
    begin
      After := Qrz.IndexBlock(Index, StrToInt(W[1]), StrToInt(W[2]), Found);
      WriteLn(After, '|', Found);
    end
    else if W[0] = 'strcmp' then
      WriteLn(Qrz.Compare(W[1], W[2]))
    else if W[0] = 'data' then
    begin
      if Qrz.Data(DataFile, StrToInt(W[1]), Found) then
        WriteLn(Found)
      else
        WriteLn('-');
    end
    else
    begin
      WriteLn(StdErr, 'answers: no request ', W[0]);
      Halt(2);
    end;
  end;
  Qrz.Free;
  Terms.Free;
  Angle.Free;
end;

begin
  if (ParamCount >= 3) and (ParamStr(1) = 'table') then
    if ParamCount > 3 then
      Table(ParamStr(2), ParamStr(3), ParamStr(4))
    else
      Table(ParamStr(2), ParamStr(3), '')
  else if (ParamCount = 3) and (ParamStr(1) = 'dll') then
    Dll(ParamStr(2), ParamStr(3))
  else if (ParamCount = 4) and (ParamStr(1) = 'log') then
    Log(ParamStr(2), ParamStr(3), ParamStr(4))
  else
  begin
    WriteLn(StdErr, 'usage: answers table TABLE COUNTRIES [LIBRARY] | dll INDEX DATA | ' +
      'log TABLE LOG COUNTRIES');
    Halt(2);
  end;
end.

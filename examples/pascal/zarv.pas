{ zarv.pas: a Free Pascal and Delphi binding of the zarv_dll library.

  It hides what goes wrong most easily when a host declares the fourteen
  exports itself:
  - the calling convention: stdcall on 32-bit Windows (the library's
    convention there), cdecl everywhere else, chosen when compiling;
  - the integer sizes: Int32 where the interface has 32 bits, Int16 where it
    has 16 (LongInt and SmallInt in older compilers);
  - the output buffers: arrays of the room each output needs (17, 9, 7 and
    21 bytes), returned as AnsiString holding the library's bytes;
  - the object handles: TZarvDll, TUoAngle and TUoQrz own one handle each
    and destroy it once, in their destructor.

  Licensed under the MIT License, like the library. }
unit zarv;

{$IFDEF FPC}
  {$MODE DELPHI}
  {$H+}
{$ENDIF}

{$IF DEFINED(MSWINDOWS) AND (DEFINED(CPU386) OR DEFINED(CPUX86))}
  {$DEFINE ZARV_STDCALL}
{$IFEND}

interface

uses
  SysUtils;

const
{$IFDEF MSWINDOWS}
  ZarvLibrary = 'zarv_dll.dll';
{$ELSE}
  ZarvLibrary = 'zarv_dll';   { libzarv_dll.so, SONAME libzarv_dll.so.1 }
{$ENDIF}

  { Room, terminating NUL included, of each output text. }
  ZarvDataNameSize = 17;
  ZarvHeaderFieldSize = 9;
  ZarvBlockSize = 7;
  ZarvFoundSize = 21;

type
  TZarvHandle = Pointer;
  TZarvDataName = array[0..ZarvDataNameSize - 1] of AnsiChar;
  TZarvHeaderField = array[0..ZarvHeaderFieldSize - 1] of AnsiChar;
  TZarvBlock = array[0..ZarvBlockSize - 1] of AnsiChar;
  TZarvFound = array[0..ZarvFoundSize - 1] of AnsiChar;

{ The fourteen exports, as the library exports them. }
function zarv_dllcf_angle(this_hdl: TZarvHandle; sinn2, sinn1, cosn1, ewinkel: Double): Double;
  {$IFDEF ZARV_STDCALL}stdcall{$ELSE}cdecl{$ENDIF}; external ZarvLibrary;
function zarv_dll_CPP_CONSTRUCTOR: TZarvHandle;
  {$IFDEF ZARV_STDCALL}stdcall{$ELSE}cdecl{$ENDIF}; external ZarvLibrary;
procedure zarv_dll_CPP_DESTRUCTOR(this_hdl: TZarvHandle);
  {$IFDEF ZARV_STDCALL}stdcall{$ELSE}cdecl{$ENDIF}; external ZarvLibrary;
function uo_anglecf_ewinkel(this_hdl: TZarvHandle; n1, n2, o1, o2: Double): Double;
  {$IFDEF ZARV_STDCALL}stdcall{$ELSE}cdecl{$ENDIF}; external ZarvLibrary;
function uo_anglecf_angle(this_hdl: TZarvHandle; n1, n2, ewinkel: Double): Double;
  {$IFDEF ZARV_STDCALL}stdcall{$ELSE}cdecl{$ENDIF}; external ZarvLibrary;
function uo_anglecf_r(this_hdl: TZarvHandle; o1, o2: Double): Double;
  {$IFDEF ZARV_STDCALL}stdcall{$ELSE}cdecl{$ENDIF}; external ZarvLibrary;
function uo_angle_CPP_CONSTRUCTOR: TZarvHandle;
  {$IFDEF ZARV_STDCALL}stdcall{$ELSE}cdecl{$ENDIF}; external ZarvLibrary;
procedure uo_angle_CPP_DESTRUCTOR(this_hdl: TZarvHandle);
  {$IFDEF ZARV_STDCALL}stdcall{$ELSE}cdecl{$ENDIF}; external ZarvLibrary;
function uo_qrzcf_get_qrz_header_index(this_hdl: TZarvHandle; filename, dataname, bytesperkey,
  numkeys, keylen, version: PAnsiChar): Int32;
  {$IFDEF ZARV_STDCALL}stdcall{$ELSE}cdecl{$ENDIF}; external ZarvLibrary;
function uo_qrzcf_get_qrz_index_block(this_hdl: TZarvHandle; filename: PAnsiChar; keylen: Int32;
  block: PAnsiChar; curpos: Int32): Int32;
  {$IFDEF ZARV_STDCALL}stdcall{$ELSE}cdecl{$ENDIF}; external ZarvLibrary;
function uo_qrzcf_get_qrz_strcmp(this_hdl: TZarvHandle; scall, scallheader: PAnsiChar): Int16;
  {$IFDEF ZARV_STDCALL}stdcall{$ELSE}cdecl{$ENDIF}; external ZarvLibrary;
procedure uo_qrzcf_get_qrz_data(this_hdl: TZarvHandle; filename: PAnsiChar; dataoffset: Int32;
  found: PAnsiChar);
  {$IFDEF ZARV_STDCALL}stdcall{$ELSE}cdecl{$ENDIF}; external ZarvLibrary;
function uo_qrz_CPP_CONSTRUCTOR: TZarvHandle;
  {$IFDEF ZARV_STDCALL}stdcall{$ELSE}cdecl{$ENDIF}; external ZarvLibrary;
procedure uo_qrz_CPP_DESTRUCTOR(this_hdl: TZarvHandle);
  {$IFDEF ZARV_STDCALL}stdcall{$ELSE}cdecl{$ENDIF}; external ZarvLibrary;

type
  { The bearing from terms the host computed itself. }
  TZarvDll = class
  private
    FHandle: TZarvHandle;
  public
    constructor Create;
    destructor Destroy; override;
    { Bearing at P1 towards P2, 0 to 180 degrees. Note the order: P2's sine first. }
    function Angle(sinn2, sinn1, cosn1, ewinkel: Double): Double;
  end;

  { Great-circle geometry; latitudes n and longitudes o in degrees. }
  TUoAngle = class
  private
    FHandle: TZarvHandle;
  public
    constructor Create;
    destructor Destroy; override;
    { Central angle between (n1, o1) and (n2, o2), radians. }
    function Ewinkel(n1, n2, o1, o2: Double): Double;
    { Bearing at P1 towards P2, 0 to 180 degrees, without east or west. }
    function Angle(n1, n2, ewinkel: Double): Double;
    { sin(o2 - o1): negative when P2 lies west of P1's meridian. }
    function R(o1, o2: Double): Double;
  end;

  TZarvIndexHeader = record
    Position: Int32;   { 0 when the file cannot be read }
    DataName, BytesPerKey, NumKeys, KeyLen, Version: AnsiString;
  end;

  { Raw reads from a call-sign index and its data file. File names are the
    platform's 8-bit text. }
  TUoQrz = class
  private
    FHandle: TZarvHandle;
  public
    constructor Create;
    destructor Destroy; override;
    function Header(const FileName: AnsiString): TZarvIndexHeader;
    { One key of KeyLen bytes at CurPos; returns the position after it. }
    function IndexBlock(const FileName: AnsiString; KeyLen, CurPos: Int32;
      out Block: AnsiString): Int32;
    { -1, 0 or 1 comparing the bytes as unsigned values. }
    function Compare(const SCall, SCallHeader: AnsiString): Int16;
    { The 20-byte value at DataOffset; False when the file cannot be opened. }
    function Data(const FileName: AnsiString; DataOffset: Int32; out Found: AnsiString): Boolean;
  end;

  EZarvNoObject = class(Exception);

implementation

function Made(Handle: TZarvHandle): TZarvHandle;
begin
  if Handle = nil then
    raise EZarvNoObject.Create('the library could not make an object');
  Result := Handle;
end;

{ The bytes of an output area up to its first NUL, at most Room of them. }
function UpToNul(Area: PAnsiChar; Room: Integer): AnsiString;
var
  Length: Integer;
begin
  Length := 0;
  while (Length < Room) and (Area[Length] <> #0) do
    Inc(Length);
  SetString(Result, Area, Length);
end;

constructor TZarvDll.Create;
begin
  inherited Create;
  FHandle := Made(zarv_dll_CPP_CONSTRUCTOR);
end;

destructor TZarvDll.Destroy;
begin
  zarv_dll_CPP_DESTRUCTOR(FHandle);   { a nil handle is ignored }
  FHandle := nil;
  inherited Destroy;
end;

function TZarvDll.Angle(sinn2, sinn1, cosn1, ewinkel: Double): Double;
begin
  Result := zarv_dllcf_angle(FHandle, sinn2, sinn1, cosn1, ewinkel);
end;

constructor TUoAngle.Create;
begin
  inherited Create;
  FHandle := Made(uo_angle_CPP_CONSTRUCTOR);
end;

destructor TUoAngle.Destroy;
begin
  uo_angle_CPP_DESTRUCTOR(FHandle);
  FHandle := nil;
  inherited Destroy;
end;

function TUoAngle.Ewinkel(n1, n2, o1, o2: Double): Double;
begin
  Result := uo_anglecf_ewinkel(FHandle, n1, n2, o1, o2);
end;

function TUoAngle.Angle(n1, n2, ewinkel: Double): Double;
begin
  Result := uo_anglecf_angle(FHandle, n1, n2, ewinkel);
end;

function TUoAngle.R(o1, o2: Double): Double;
begin
  Result := uo_anglecf_r(FHandle, o1, o2);
end;

constructor TUoQrz.Create;
begin
  inherited Create;
  FHandle := Made(uo_qrz_CPP_CONSTRUCTOR);
end;

destructor TUoQrz.Destroy;
begin
  uo_qrz_CPP_DESTRUCTOR(FHandle);
  FHandle := nil;
  inherited Destroy;
end;

function TUoQrz.Header(const FileName: AnsiString): TZarvIndexHeader;
var
  DataName: TZarvDataName;
  BytesPerKey, NumKeys, KeyLen, Version: TZarvHeaderField;
begin
  FillChar(DataName, SizeOf(DataName), 0);
  FillChar(BytesPerKey, SizeOf(BytesPerKey), 0);
  FillChar(NumKeys, SizeOf(NumKeys), 0);
  FillChar(KeyLen, SizeOf(KeyLen), 0);
  FillChar(Version, SizeOf(Version), 0);
  Result.Position := uo_qrzcf_get_qrz_header_index(FHandle, PAnsiChar(FileName), @DataName[0],
    @BytesPerKey[0], @NumKeys[0], @KeyLen[0], @Version[0]);
  Result.DataName := UpToNul(@DataName[0], SizeOf(DataName));
  Result.BytesPerKey := UpToNul(@BytesPerKey[0], SizeOf(BytesPerKey));
  Result.NumKeys := UpToNul(@NumKeys[0], SizeOf(NumKeys));
  Result.KeyLen := UpToNul(@KeyLen[0], SizeOf(KeyLen));
  Result.Version := UpToNul(@Version[0], SizeOf(Version));
end;

function TUoQrz.IndexBlock(const FileName: AnsiString; KeyLen, CurPos: Int32;
  out Block: AnsiString): Int32;
var
  Area: TZarvBlock;
begin
  FillChar(Area, SizeOf(Area), 0);
  Result := uo_qrzcf_get_qrz_index_block(FHandle, PAnsiChar(FileName), KeyLen, @Area[0], CurPos);
  Block := UpToNul(@Area[0], SizeOf(Area));
end;

function TUoQrz.Compare(const SCall, SCallHeader: AnsiString): Int16;
begin
  Result := uo_qrzcf_get_qrz_strcmp(FHandle, PAnsiChar(SCall), PAnsiChar(SCallHeader));
end;

function TUoQrz.Data(const FileName: AnsiString; DataOffset: Int32; out Found: AnsiString): Boolean;
var
  Area: TZarvFound;
begin
  { Filled with a byte that is not NUL: the library always leaves a NUL when
    it writes, so an area without one was not written. }
  FillChar(Area, SizeOf(Area), 1);
  uo_qrzcf_get_qrz_data(FHandle, PAnsiChar(FileName), DataOffset, @Area[0]);
  Found := UpToNul(@Area[0], SizeOf(Area));
  Result := Length(Found) < SizeOf(Area);
end;

end.

{ zarv.pas: a Free Pascal and Delphi binding of the zarv_dll library and of
  the station library over it, zarv_station.

  For zarv_dll it hides what goes wrong most easily when a host declares the
  fourteen exports itself:
  - the calling convention: stdcall on 32-bit Windows (the library's
    convention there), cdecl everywhere else, chosen when compiling;
  - the integer sizes: Int32 where the interface has 32 bits, Int16 where it
    has 16 (LongInt and SmallInt in older compilers);
  - the output buffers: arrays of the room each output needs (17, 9, 7 and
    21 bytes), returned as AnsiString holding the library's bytes;
  - the object handles: TZarvDll, TUoAngle and TUoQrz own one handle each
    and destroy it once, in their destructor.

  The station (zarv_station.h) is declared export for export with its
  records (laid out as C lays the structs out) and callbacks, under the
  same convention; TZarvLibrary, TZarvCountries and TZarvIndex own its
  handles, and the Zarv... functions over it grow the output areas and raise
  EZarvStation (EZarvBadInput for input that cannot be used) with the
  library's reason for a failed status.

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

{ ---------------------------------------------------------------------------
  The station: zarv_station.h, export for export. Texts in are PAnsiChar
  (NUL-terminated, 8-bit); texts out go into a caller's area of Size bytes;
  a nil handle where the header allows null (nil: the default library).
  Names the language reserves carry an underscore: out_, in_, to_,
  library_. }

const
{$IFDEF MSWINDOWS}
  ZarvStationLibrary = 'zarv_station.dll';
{$ELSE}
  ZarvStationLibrary = 'zarv_station';   { libzarv_station.so, SONAME libzarv_station.so.1 }
{$ENDIF}

  ZARV_STATION_VERSION_MAJOR = 1;
  ZARV_STATION_VERSION_MINOR = 0;
  ZARV_STATION_VERSION_PATCH = 0;
  { ZARV_STATION_VERSION, "1.0.0", and ZARV_STATION_VERSION_NUMBER, 1000000,
    are the functions zarv_station_version and zarv_station_version_number
    here: Pascal does not tell the names apart. }

  ZARV_OK = 0;
  ZARV_FOUND = 1;
  ZARV_NOT_FOUND = 0;
  ZARV_NO_COUNTRY = 0;
  ZARV_MARITIME = 2;
  ZARV_AERONAUTICAL = 3;
  ZARV_BLANK = 4;
  ZARV_NOT_A_CALL = -1;
  ZARV_FAILED = -2;
  ZARV_BAD_INPUT = -3;
  ZARV_TOO_SMALL = -4;

  ZARV_LIVE = 0;
  ZARV_SNAPSHOT = 1;

  ZARV_VALUE_SIZE = 20;
  { zarv_calls_line and zarv_spot_line need at most the line's length and this
    many bytes (twice the length and this for CSV spots). }
  ZARV_LINE_ROOM = 256;

  ZARV_LONGEST_LINE = 1048576;

  ZARV_SPOTS_CSV = 1;

  ZARV_DATAGRAM_OTHER = 0;
  ZARV_DATAGRAM_STATUS = 1;
  ZARV_DATAGRAM_DECODE = 2;
  ZARV_DECODES_CSV = 1;
  ZARV_DECODES_NEEDED = 2;
  ZARV_DECODES_CQ = 4;

  ZARV_ADIF_COUNTRY = 0;
  ZARV_ADIF_DXCC = 1;
  ZARV_ADIF_CQZ = 2;
  ZARV_ADIF_ITUZ = 3;
  ZARV_ADIF_CONT = 4;
  ZARV_ADIF_DISTANCE = 5;
  ZARV_ADIF_MY_GRIDSQUARE = 6;
  ZARV_ADIF_FIELDS = 7;
  ZARV_ADIF_OVERWRITE = 1;
  ZARV_ADIF_COUNTRY_DISTANCE = 2;
  ZARV_ADIF_COUNTRY_FILE_NAMES = 4;

  ZARV_PAPER_A4 = 0;
  ZARV_PAPER_LETTER = 1;
  ZARV_PAPER_A3 = 2;
  ZARV_PAPER_TABLOID = 3;
  ZARV_MAP_DXCC_ONLY = 1;

  ZARV_LOG_BANDS = 32;
  ZARV_LOG_LOTW = 1;
  ZARV_LOG_CARD = 2;
  ZARV_LOG_EQSL = 4;
  ZARV_LOG_CW = 0;
  ZARV_LOG_PHONE = 1;
  ZARV_LOG_DIGITAL = 2;
  ZARV_LOG_NO_MODE = 8;
  ZARV_LOG_NEW_ONE = 0;
  ZARV_LOG_NEW_BAND = 1;
  ZARV_LOG_NEW_MODE = 2;
  ZARV_LOG_NEW_SLOT = 3;
  ZARV_LOG_WORKED = 4;
  ZARV_LOG_CONFIRMED = 5;
  ZARV_LOG_ENTITY = 0;
  ZARV_LOG_ZONE = 1;
  ZARV_LOG_CONTINENT = 2;
  ZARV_LOG_AWARDS_CSV = 1;
  ZARV_LOG_AWARDS_NEEDED = 2;
  ZARV_LOG_SPOTS_NEEDED = 2;

  ZarvEarthRadiusKm = 6371.0;

{ The records as a C compiler lays the structs out. }
{$IFDEF FPC}
  {$PACKRECORDS C}
{$ELSE}
  {$ALIGN 8}
{$ENDIF}

type
  PZarvInt32 = ^Int32;

  TZarvPosition = record
    latitude: Double;
    longitude: Double;
  end;
  PZarvPosition = ^TZarvPosition;

  TZarvPaths = record
    short_bearing: Double;
    short_km: Double;
    long_bearing: Double;
    long_km: Double;
  end;
  PZarvPaths = ^TZarvPaths;

  TZarvRoute = record
    central_angle: Double;
    distance_km: Double;
    bearing: Double;
    bearing_from_terms: Double;
  end;
  PZarvRoute = ^TZarvRoute;

  TZarvCountry = record
    status: Int32;
    entity: array[0..63] of AnsiChar;
    prefix: array[0..15] of AnsiChar;
    dxcc_name: array[0..63] of AnsiChar;
    dxcc_prefix: array[0..15] of AnsiChar;
    continent: array[0..3] of AnsiChar;
    dxcc: Int32;
    cq: Int32;
    itu: Int32;
    utc_offset: Double;
    latitude: Double;
    longitude: Double;
  end;
  PZarvCountry = ^TZarvCountry;
  TZarvCountryArray = array of TZarvCountry;

  TZarvCheckSummary = record
    keys: Int32;
    wrong: Int32;
    most_reads: Int32;
    mean_reads: Double;
  end;
  PZarvCheckSummary = ^TZarvCheckSummary;

  TZarvBuildSummary = record
    keys: Int32;
    data_file: array[0..15] of AnsiChar;
  end;
  PZarvBuildSummary = ^TZarvBuildSummary;

  TZarvCountriesBuildSummary = record
    format: array[0..7] of AnsiChar;
    release: array[0..15] of AnsiChar;
    countries: Int32;
    dxcc_numbers: Int32;
    variants: Int32;
    prefixes: Int32;
    whole_calls: Int32;
    long_calls: Int32;
    too_long: Int32;
    listed_twice: Int32;
    keys: Int32;
  end;
  PZarvCountriesBuildSummary = ^TZarvCountriesBuildSummary;

  TZarvCountriesInstallSummary = record
    release: array[0..15] of AnsiChar;
    previous: array[0..15] of AnsiChar;
    countries: Int32;
    previous_countries: Int32;
    installed: Int32;
  end;
  PZarvCountriesInstallSummary = ^TZarvCountriesInstallSummary;

  TZarvCallsSummary = record
    calls: Int32;
    found: Int32;
    no_country: Int32;
    not_calls: Int32;
    replaced: Int32;
    long_lines: Int32;
  end;
  PZarvCallsSummary = ^TZarvCallsSummary;

  TZarvSpotsSummary = record
    lines: Int32;
    spots: Int32;
    found: Int32;
    replaced: Int32;
    long_lines: Int32;
  end;
  PZarvSpotsSummary = ^TZarvSpotsSummary;

  TZarvDecode = record
    dt: Double;
    dial_mhz: Double;
    snr: Int32;
    audio_hz: Int32;
    cq: Int32;
    time: array[0..15] of AnsiChar;
    mode: array[0..15] of AnsiChar;
    message: array[0..79] of AnsiChar;
    caller: array[0..15] of AnsiChar;
    addressee: array[0..15] of AnsiChar;
    grid: array[0..7] of AnsiChar;
    report: array[0..7] of AnsiChar;
    cq_modifier: array[0..11] of AnsiChar;
  end;
  PZarvDecode = ^TZarvDecode;

  TZarvDecoderStatus = record
    dial_mhz: Double;
    mode: array[0..15] of AnsiChar;
  end;
  PZarvDecoderStatus = ^TZarvDecoderStatus;

  TZarvDecodesSummary = record
    lines: Int32;
    datagrams: Int32;
    refused: Int32;
    decodes: Int32;
    found: Int32;
    shown: Int32;
    replaced: Int32;
    long_lines: Int32;
  end;
  PZarvDecodesSummary = ^TZarvDecodesSummary;

  TZarvClusterOptions = record
    radius_km: Double;
    flags: Int32;
    retries: Int32;
    keepalive_seconds: Int32;
    connect_timeout_ms: Int32;
    first_pause_ms: Int32;
    prompt_wait_ms: Int32;
  end;
  PZarvClusterOptions = ^TZarvClusterOptions;

  TZarvClusterSummary = record
    lines: Int32;
    spots: Int32;
    found: Int32;
    connections: Int32;
    commands: Int32;
    stopped: Int32;
  end;
  PZarvClusterSummary = ^TZarvClusterSummary;

  TZarvSpot = record
    status: Int32;
    spotter: array[0..31] of AnsiChar;
    spotter_entity: array[0..63] of AnsiChar;
    spotter_continent: array[0..3] of AnsiChar;
    frequency_khz: Double;
    band: array[0..7] of AnsiChar;
    mode: array[0..11] of AnsiChar;
    call: array[0..31] of AnsiChar;
    entity: array[0..63] of AnsiChar;
    prefix: array[0..15] of AnsiChar;
    dxcc: Int32;
    continent: array[0..3] of AnsiChar;
    cq: Int32;
    itu: Int32;
    has_paths: Int32;
    latitude: Double;
    longitude: Double;
    short_bearing: Double;
    short_km: Double;
    long_bearing: Double;
    long_km: Double;
    time: array[0..7] of AnsiChar;
    date: array[0..15] of AnsiChar;
    comment: array[0..127] of AnsiChar;
  end;
  PZarvSpot = ^TZarvSpot;

  TZarvAdifSummary = record
    records: Int32;
    without_call: Int32;
    no_country: Int32;
    added: array[0..ZARV_ADIF_FIELDS - 1] of Int32;
    replaced: array[0..ZARV_ADIF_FIELDS - 1] of Int32;
    contradicted: array[0..ZARV_ADIF_FIELDS - 1] of Int32;
    replaced_index: Int32;
    end_tag: Int32;
  end;
  PZarvAdifSummary = ^TZarvAdifSummary;

  TZarvMapSummary = record
    countries: Int32;
    locator: array[0..11] of AnsiChar;
  end;
  PZarvMapSummary = ^TZarvMapSummary;

  { countries: a TZarvCountries' Handle, open while the log is; nil for none. }
  TZarvLogOptions = record
    countries: TZarvHandle;
    confirmed_by: Int32;
    follow: Int32;
  end;
  PZarvLogOptions = ^TZarvLogOptions;

  TZarvLogAnswer = record
    status: Int32;
    dupe: Int32;
    dxcc: Int32;
    deleted: Int32;
    band: Int32;
    mode: Int32;
    entity: array[0..39] of AnsiChar;
  end;
  PZarvLogAnswer = ^TZarvLogAnswer;

  TZarvLogRow = record
    kind: Int32;
    code: Int32;
    name: array[0..39] of AnsiChar;
    deleted: Int32;
    qsos: Int32;
    worked: array[0..ZARV_LOG_BANDS - 1] of Int32;
    confirmed: array[0..ZARV_LOG_BANDS - 1] of Int32;
    modes_worked: Int32;
    modes_confirmed: Int32;
  end;
  PZarvLogRow = ^TZarvLogRow;

  TZarvLogSummary = record
    records: Int32;
    qsos: Int32;
    from_dxcc: Int32;
    from_call: Int32;
    without_band: Int32;
    without_mode: Int32;
    confirmed: Int32;
    entities: Int32;
    zones: Int32;
    continents: Int32;
    no_call: Int32;
    no_call_record: Int32;
    no_call_offset: Double;
    broken: Int32;
    broken_record: Int32;
    broken_offset: Double;
    unknown_band: Int32;
    unknown_band_record: Int32;
    unknown_band_offset: Double;
    no_entity: Int32;
    no_entity_record: Int32;
    no_entity_offset: Double;
    broken_reason: array[0..159] of AnsiChar;
    reads: Int32;
    bytes_read: Double;
  end;
  PZarvLogSummary = ^TZarvLogSummary;

  TZarvMapLogSummary = record
    confirmed: Int32;
    worked: Int32;
    not_worked: Int32;
    qsos: Int32;
  end;
  PZarvMapLogSummary = ^TZarvMapLogSummary;

  TZarvRotatorRange = record
    min_azimuth: Double;
    max_azimuth: Double;
    min_elevation: Double;
    max_elevation: Double;
    from_daemon: Int32;
    unused: Int32;
  end;
  PZarvRotatorRange = ^TZarvRotatorRange;

  { A key whose value differs; found is nil when the key is not in the index. }
  TZarvMismatchFn = procedure(context: Pointer; key, found, expected: PAnsiChar);
    {$IFDEF ZARV_STDCALL}stdcall{$ELSE}cdecl{$ENDIF};
  { Something a build tells while it goes on. }
  TZarvNoteFn = procedure(context: Pointer; text: PAnsiChar);
    {$IFDEF ZARV_STDCALL}stdcall{$ELSE}cdecl{$ENDIF};
  { Asked between datagrams: stop^ set to non-zero ends the run. }
  TZarvStopFn = procedure(context: Pointer; stop: PZarvInt32);
    {$IFDEF ZARV_STDCALL}stdcall{$ELSE}cdecl{$ENDIF};

function zarv_station_error: PAnsiChar;
  {$IFDEF ZARV_STDCALL}stdcall{$ELSE}cdecl{$ENDIF}; external ZarvStationLibrary;
function zarv_station_version: PAnsiChar;
  {$IFDEF ZARV_STDCALL}stdcall{$ELSE}cdecl{$ENDIF}; external ZarvStationLibrary;
function zarv_station_version_number: Int32;
  {$IFDEF ZARV_STDCALL}stdcall{$ELSE}cdecl{$ENDIF}; external ZarvStationLibrary;
function zarv_status_name(status: Int32): PAnsiChar;
  {$IFDEF ZARV_STDCALL}stdcall{$ELSE}cdecl{$ENDIF}; external ZarvStationLibrary;

function zarv_library_open(path: PAnsiChar): TZarvHandle;
  {$IFDEF ZARV_STDCALL}stdcall{$ELSE}cdecl{$ENDIF}; external ZarvStationLibrary;
procedure zarv_library_close(library_: TZarvHandle);
  {$IFDEF ZARV_STDCALL}stdcall{$ELSE}cdecl{$ENDIF}; external ZarvStationLibrary;
function zarv_library_path(library_: TZarvHandle; out_: PAnsiChar; size: Int32): Int32;
  {$IFDEF ZARV_STDCALL}stdcall{$ELSE}cdecl{$ENDIF}; external ZarvStationLibrary;
function zarv_data_file(name: PAnsiChar; out_: PAnsiChar; size: Int32): Int32;
  {$IFDEF ZARV_STDCALL}stdcall{$ELSE}cdecl{$ENDIF}; external ZarvStationLibrary;

function zarv_beam(lat1, lon1, lat2, lon2: Double; out_: PZarvPaths): Int32;
  {$IFDEF ZARV_STDCALL}stdcall{$ELSE}cdecl{$ENDIF}; external ZarvStationLibrary;
function zarv_beam_with(library_: TZarvHandle; radius_km, lat1, lon1, lat2, lon2: Double;
  out_: PZarvPaths): Int32;
  {$IFDEF ZARV_STDCALL}stdcall{$ELSE}cdecl{$ENDIF}; external ZarvStationLibrary;
function zarv_measure(library_: TZarvHandle; radius_km, lat1, lon1, lat2, lon2: Double;
  out_: PZarvRoute): Int32;
  {$IFDEF ZARV_STDCALL}stdcall{$ELSE}cdecl{$ENDIF}; external ZarvStationLibrary;
function zarv_locator_centre(locator: PAnsiChar; lat, lon: PDouble): Int32;
  {$IFDEF ZARV_STDCALL}stdcall{$ELSE}cdecl{$ENDIF}; external ZarvStationLibrary;
function zarv_locator(lat, lon: Double; characters: Int32; out_: PAnsiChar; size: Int32): Int32;
  {$IFDEF ZARV_STDCALL}stdcall{$ELSE}cdecl{$ENDIF}; external ZarvStationLibrary;
function zarv_place(text: PAnsiChar; out_: PZarvPosition; locator_out: PAnsiChar;
  size: Int32): Int32;
  {$IFDEF ZARV_STDCALL}stdcall{$ELSE}cdecl{$ENDIF}; external ZarvStationLibrary;
function zarv_number(text: PAnsiChar; out_: PDouble): Int32;
  {$IFDEF ZARV_STDCALL}stdcall{$ELSE}cdecl{$ENDIF}; external ZarvStationLibrary;

function zarv_call_sign(typed: PAnsiChar; out_: PAnsiChar; size: Int32): Int32;
  {$IFDEF ZARV_STDCALL}stdcall{$ELSE}cdecl{$ENDIF}; external ZarvStationLibrary;
function zarv_utc_text(hours_east: Double; out_: PAnsiChar; size: Int32): Int32;
  {$IFDEF ZARV_STDCALL}stdcall{$ELSE}cdecl{$ENDIF}; external ZarvStationLibrary;
function zarv_bearing_text(degrees: Double; out_: PAnsiChar; size: Int32): Int32;
  {$IFDEF ZARV_STDCALL}stdcall{$ELSE}cdecl{$ENDIF}; external ZarvStationLibrary;
function zarv_message_text(bytes: PAnsiChar; length, most: Int32; out_: PAnsiChar;
  size: Int32): Int32;
  {$IFDEF ZARV_STDCALL}stdcall{$ELSE}cdecl{$ENDIF}; external ZarvStationLibrary;

function zarv_countries_open(index: PAnsiChar; mode: Int32): TZarvHandle;
  {$IFDEF ZARV_STDCALL}stdcall{$ELSE}cdecl{$ENDIF}; external ZarvStationLibrary;
function zarv_countries_open_with(library_: TZarvHandle; index: PAnsiChar;
  mode: Int32): TZarvHandle;
  {$IFDEF ZARV_STDCALL}stdcall{$ELSE}cdecl{$ENDIF}; external ZarvStationLibrary;
procedure zarv_countries_close(countries: TZarvHandle);
  {$IFDEF ZARV_STDCALL}stdcall{$ELSE}cdecl{$ENDIF}; external ZarvStationLibrary;
function zarv_countries_resolve(countries: TZarvHandle; call: PAnsiChar;
  out_: PZarvCountry): Int32;
  {$IFDEF ZARV_STDCALL}stdcall{$ELSE}cdecl{$ENDIF}; external ZarvStationLibrary;
function zarv_countries_resolve_number(countries: TZarvHandle; call: PAnsiChar): Int32;
  {$IFDEF ZARV_STDCALL}stdcall{$ELSE}cdecl{$ENDIF}; external ZarvStationLibrary;
function zarv_countries_answer(countries: TZarvHandle; number: Int32; out_: PZarvCountry): Int32;
  {$IFDEF ZARV_STDCALL}stdcall{$ELSE}cdecl{$ENDIF}; external ZarvStationLibrary;
function zarv_countries_list(countries: TZarvHandle; out_: PZarvCountry; room: Int32;
  count: PZarvInt32): Int32;
  {$IFDEF ZARV_STDCALL}stdcall{$ELSE}cdecl{$ENDIF}; external ZarvStationLibrary;
function zarv_countries_release(countries: TZarvHandle; out_: PAnsiChar; size: Int32): Int32;
  {$IFDEF ZARV_STDCALL}stdcall{$ELSE}cdecl{$ENDIF}; external ZarvStationLibrary;
function zarv_countries_path(countries: TZarvHandle; out_: PAnsiChar; size: Int32): Int32;
  {$IFDEF ZARV_STDCALL}stdcall{$ELSE}cdecl{$ENDIF}; external ZarvStationLibrary;
function zarv_countries_replaced(countries: TZarvHandle): Int32;
  {$IFDEF ZARV_STDCALL}stdcall{$ELSE}cdecl{$ENDIF}; external ZarvStationLibrary;
function zarv_countries_key_reads(countries: TZarvHandle): Int32;
  {$IFDEF ZARV_STDCALL}stdcall{$ELSE}cdecl{$ENDIF}; external ZarvStationLibrary;

function zarv_index_open(index: PAnsiChar; mode: Int32): TZarvHandle;
  {$IFDEF ZARV_STDCALL}stdcall{$ELSE}cdecl{$ENDIF}; external ZarvStationLibrary;
function zarv_index_open_with(library_: TZarvHandle; index: PAnsiChar; mode: Int32): TZarvHandle;
  {$IFDEF ZARV_STDCALL}stdcall{$ELSE}cdecl{$ENDIF}; external ZarvStationLibrary;
procedure zarv_index_close(index: TZarvHandle);
  {$IFDEF ZARV_STDCALL}stdcall{$ELSE}cdecl{$ENDIF}; external ZarvStationLibrary;
function zarv_index_lookup(index: TZarvHandle; key: PAnsiChar; out_: PAnsiChar;
  size: Int32): Int32;
  {$IFDEF ZARV_STDCALL}stdcall{$ELSE}cdecl{$ENDIF}; external ZarvStationLibrary;
function zarv_index_path(index: TZarvHandle; out_: PAnsiChar; size: Int32): Int32;
  {$IFDEF ZARV_STDCALL}stdcall{$ELSE}cdecl{$ENDIF}; external ZarvStationLibrary;
function zarv_index_replaced(index: TZarvHandle): Int32;
  {$IFDEF ZARV_STDCALL}stdcall{$ELSE}cdecl{$ENDIF}; external ZarvStationLibrary;
function zarv_index_key_reads(index: TZarvHandle): Int32;
  {$IFDEF ZARV_STDCALL}stdcall{$ELSE}cdecl{$ENDIF}; external ZarvStationLibrary;
function zarv_index_check(index: TZarvHandle; csv: PAnsiChar; mismatch: TZarvMismatchFn;
  context: Pointer; out_: PZarvCheckSummary): Int32;
  {$IFDEF ZARV_STDCALL}stdcall{$ELSE}cdecl{$ENDIF}; external ZarvStationLibrary;

function zarv_index_build(csv, name: PAnsiChar; wait_seconds: Double; note: TZarvNoteFn;
  context: Pointer; out_: PZarvBuildSummary): Int32;
  {$IFDEF ZARV_STDCALL}stdcall{$ELSE}cdecl{$ENDIF}; external ZarvStationLibrary;
function zarv_countries_build(country_file, dxcc_csv, name: PAnsiChar; wait_seconds: Double;
  note: TZarvNoteFn; context: Pointer; out_: PZarvCountriesBuildSummary): Int32;
  {$IFDEF ZARV_STDCALL}stdcall{$ELSE}cdecl{$ENDIF}; external ZarvStationLibrary;

{ Installs a cty.dat and the cty.csv of the same release that the host
  downloaded as the user's country index; checked first, only a newer
  release unless force <> 0. }
function zarv_countries_install(dat_path, csv_path: PAnsiChar; force: Int32;
  wait_seconds: Double; note: TZarvNoteFn; context: Pointer;
  out_: PZarvCountriesInstallSummary): Int32;
  {$IFDEF ZARV_STDCALL}stdcall{$ELSE}cdecl{$ENDIF}; external ZarvStationLibrary;
function zarv_user_data_folder(out_: PAnsiChar; size: Int32): Int32;
  {$IFDEF ZARV_STDCALL}stdcall{$ELSE}cdecl{$ENDIF}; external ZarvStationLibrary;

function zarv_calls_header: PAnsiChar;
  {$IFDEF ZARV_STDCALL}stdcall{$ELSE}cdecl{$ENDIF}; external ZarvStationLibrary;
function zarv_calls_line(countries: TZarvHandle; line: PAnsiChar; length: Int32;
  from: PZarvPosition; radius_km: Double; out_: PAnsiChar; size: Int32): Int32;
  {$IFDEF ZARV_STDCALL}stdcall{$ELSE}cdecl{$ENDIF}; external ZarvStationLibrary;
function zarv_calls_file(countries: TZarvHandle; in_, out_, from: PAnsiChar; radius_km: Double;
  summary: PZarvCallsSummary): Int32;
  {$IFDEF ZARV_STDCALL}stdcall{$ELSE}cdecl{$ENDIF}; external ZarvStationLibrary;

function zarv_spots_header: PAnsiChar;
  {$IFDEF ZARV_STDCALL}stdcall{$ELSE}cdecl{$ENDIF}; external ZarvStationLibrary;
function zarv_spot_line(countries: TZarvHandle; line: PAnsiChar; length: Int32;
  from: PZarvPosition; radius_km: Double; flags: Int32; out_: PAnsiChar; size: Int32): Int32;
  {$IFDEF ZARV_STDCALL}stdcall{$ELSE}cdecl{$ENDIF}; external ZarvStationLibrary;
function zarv_spots_file(countries: TZarvHandle; in_, out_, from: PAnsiChar; flags: Int32;
  radius_km: Double; summary: PZarvSpotsSummary): Int32;
  {$IFDEF ZARV_STDCALL}stdcall{$ELSE}cdecl{$ENDIF}; external ZarvStationLibrary;

function zarv_adif_enrich(countries: TZarvHandle; in_, out_, from: PAnsiChar; flags: Int32;
  radius_km: Double; report: PAnsiChar; summary: PZarvAdifSummary): Int32;
  {$IFDEF ZARV_STDCALL}stdcall{$ELSE}cdecl{$ENDIF}; external ZarvStationLibrary;

function zarv_map_write(countries: TZarvHandle; from, call, to_: PAnsiChar; paper, flags: Int32;
  radius_km: Double; land, date, out_: PAnsiChar; summary: PZarvMapSummary): Int32;
  {$IFDEF ZARV_STDCALL}stdcall{$ELSE}cdecl{$ENDIF}; external ZarvStationLibrary;

function zarv_is_regular_file(path: PAnsiChar): Int32;
  {$IFDEF ZARV_STDCALL}stdcall{$ELSE}cdecl{$ENDIF}; external ZarvStationLibrary;
function zarv_same_file(a, b: PAnsiChar): Int32;
  {$IFDEF ZARV_STDCALL}stdcall{$ELSE}cdecl{$ENDIF}; external ZarvStationLibrary;

function zarv_log_open(path: PAnsiChar; options: PZarvLogOptions): TZarvHandle;
  {$IFDEF ZARV_STDCALL}stdcall{$ELSE}cdecl{$ENDIF}; external ZarvStationLibrary;
procedure zarv_log_close(log: TZarvHandle);
  {$IFDEF ZARV_STDCALL}stdcall{$ELSE}cdecl{$ENDIF}; external ZarvStationLibrary;
function zarv_log_status(log: TZarvHandle; candidate, band, mode: PAnsiChar;
  out_: PZarvLogAnswer): Int32;
  {$IFDEF ZARV_STDCALL}stdcall{$ELSE}cdecl{$ENDIF}; external ZarvStationLibrary;
function zarv_log_table(log: TZarvHandle; out_: PZarvLogRow; room: Int32; count: PZarvInt32;
  summary: PZarvLogSummary): Int32;
  {$IFDEF ZARV_STDCALL}stdcall{$ELSE}cdecl{$ENDIF}; external ZarvStationLibrary;
function zarv_log_band_name(band: Int32; out_: PAnsiChar; size: Int32): Int32;
  {$IFDEF ZARV_STDCALL}stdcall{$ELSE}cdecl{$ENDIF}; external ZarvStationLibrary;
{ log: a log's handle, or nil for the map zarv_map_write draws. }
function zarv_map_write_log(countries, log: TZarvHandle; from, call, to_: PAnsiChar;
  paper, flags: Int32; radius_km: Double; land, date, out_: PAnsiChar;
  summary: PZarvMapSummary; log_summary: PZarvMapLogSummary): Int32;
  {$IFDEF ZARV_STDCALL}stdcall{$ELSE}cdecl{$ENDIF}; external ZarvStationLibrary;
function zarv_log_awards(log: TZarvHandle; from: PAnsiChar; radius_km: Double; flags: Int32;
  write: TZarvNoteFn; context: Pointer): Int32;
  {$IFDEF ZARV_STDCALL}stdcall{$ELSE}cdecl{$ENDIF}; external ZarvStationLibrary;
function zarv_log_calls_file(countries, log: TZarvHandle; in_, out_, from: PAnsiChar;
  radius_km: Double; summary: PZarvCallsSummary): Int32;
  {$IFDEF ZARV_STDCALL}stdcall{$ELSE}cdecl{$ENDIF}; external ZarvStationLibrary;
function zarv_log_spots_file(countries, log: TZarvHandle; in_, out_, from: PAnsiChar;
  flags: Int32; radius_km: Double; summary: PZarvSpotsSummary): Int32;
  {$IFDEF ZARV_STDCALL}stdcall{$ELSE}cdecl{$ENDIF}; external ZarvStationLibrary;
{ The rotator, through Hamlib's rotctld. }
function zarv_rotator_open(address: PAnsiChar; timeout_ms: Int32): TZarvHandle;
  {$IFDEF ZARV_STDCALL}stdcall{$ELSE}cdecl{$ENDIF}; external ZarvStationLibrary;
function zarv_rotator_turn(rotator: TZarvHandle; azimuth, elevation: Double;
  sent: PDouble): Int32;
  {$IFDEF ZARV_STDCALL}stdcall{$ELSE}cdecl{$ENDIF}; external ZarvStationLibrary;
function zarv_rotator_position(rotator: TZarvHandle; azimuth, elevation: PDouble): Int32;
  {$IFDEF ZARV_STDCALL}stdcall{$ELSE}cdecl{$ENDIF}; external ZarvStationLibrary;
function zarv_rotator_range_of(rotator: TZarvHandle; out_: PZarvRotatorRange): Int32;
  {$IFDEF ZARV_STDCALL}stdcall{$ELSE}cdecl{$ENDIF}; external ZarvStationLibrary;
procedure zarv_rotator_close(rotator: TZarvHandle);
  {$IFDEF ZARV_STDCALL}stdcall{$ELSE}cdecl{$ENDIF}; external ZarvStationLibrary;
function zarv_hamlib_error_text(code: Int32; out_: PAnsiChar; size: Int32): Int32;
  {$IFDEF ZARV_STDCALL}stdcall{$ELSE}cdecl{$ENDIF}; external ZarvStationLibrary;
function zarv_decode_parse(line: PAnsiChar; decode: PZarvDecode): Int32;
  {$IFDEF ZARV_STDCALL}stdcall{$ELSE}cdecl{$ENDIF}; external ZarvStationLibrary;
function zarv_decode_datagram(bytes: PAnsiChar; size: Int32; kind: PZarvInt32;
  decode: PZarvDecode; status: PZarvDecoderStatus): Int32;
  {$IFDEF ZARV_STDCALL}stdcall{$ELSE}cdecl{$ENDIF}; external ZarvStationLibrary;
function zarv_decodes_header: PAnsiChar;
  {$IFDEF ZARV_STDCALL}stdcall{$ELSE}cdecl{$ENDIF}; external ZarvStationLibrary;
function zarv_decodes_file(countries, log: TZarvHandle; in_, udp, out_, from: PAnsiChar;
  flags: Int32; dial_mhz, radius_km: Double; stop: TZarvStopFn; note: TZarvNoteFn;
  context: Pointer; summary: PZarvDecodesSummary): Int32;
  {$IFDEF ZARV_STDCALL}stdcall{$ELSE}cdecl{$ENDIF}; external ZarvStationLibrary;
function zarv_cluster_run(countries, log: TZarvHandle; address, call, from, commands,
  out_, bands, modes, spotter_continents: PAnsiChar; dupe_minutes: Int32;
  options: PZarvClusterOptions; note: TZarvNoteFn; context: Pointer;
  summary: PZarvClusterSummary): Int32;
  {$IFDEF ZARV_STDCALL}stdcall{$ELSE}cdecl{$ENDIF}; external ZarvStationLibrary;
function zarv_spots_filtered(countries, log: TZarvHandle; in_, out_, from: PAnsiChar;
  flags: Int32; radius_km: Double; bands, modes, spotter_continents: PAnsiChar;
  dupe_minutes: Int32; summary: PZarvSpotsSummary): Int32;
  {$IFDEF ZARV_STDCALL}stdcall{$ELSE}cdecl{$ENDIF}; external ZarvStationLibrary;
function zarv_spot_parse(countries: TZarvHandle; line: PAnsiChar; length: Int32;
  from: PZarvPosition; out_: PZarvSpot): Int32;
  {$IFDEF ZARV_STDCALL}stdcall{$ELSE}cdecl{$ENDIF}; external ZarvStationLibrary;

type
  { A failed call of the station, with the library's reason (zarv_station_error). }
  EZarvStation = class(Exception)
  public
    Status: Int32;   { ZARV_FAILED, ZARV_BAD_INPUT, ZARV_NOT_A_CALL, ZARV_TOO_SMALL }
    constructor CreateStatus(AStatus: Int32; const Reason: AnsiString);
  end;
  { Input that cannot be used: a call sign, a locator, a number, a file's line. }
  EZarvBadInput = class(EZarvStation);

  { A place as operators give one: a locator, or LAT,LON. }
  TZarvPlace = record
    Locator: AnsiString;   { upper case as given, or of 6 characters for LAT,LON }
    Latitude, Longitude: Double;
  end;

  { zarv_dll as the station loads it: the default one ('') or a file. }
  TZarvLibrary = class
  private
    FHandle: TZarvHandle;
  public
    constructor Create(const Path: AnsiString = '');
    destructor Destroy; override;
    function Path: AnsiString;
    property Handle: TZarvHandle read FHandle;
  end;

  { The country index: call sign to country. }
  TZarvCountries = class
  private
    FHandle: TZarvHandle;
  public
    { Index '': countries.idx where the station finds it; Lib nil: the default. }
    constructor Create(const Index: AnsiString = ''; Mode: Int32 = ZARV_LIVE;
      Lib: TZarvLibrary = nil);
    destructor Destroy; override;
    { The country of a call as typed; its status tells ZARV_FOUND, ZARV_NO_COUNTRY,
      ZARV_MARITIME, ZARV_AERONAUTICAL or ZARV_NOT_A_CALL. Raises EZarvStation
      when the index cannot be used. }
    function Resolve(const Call: AnsiString): TZarvCountry;
    { Every entity of the file, once each, in its order. }
    function List: TZarvCountryArray;
    function Release: AnsiString;
    function Path: AnsiString;
    function Replaced: Boolean;
    function KeyReads: Int32;
    property Handle: TZarvHandle read FHandle;
  end;

  { Any index of the reference layout: CALL to VALUE. }
  TZarvIndex = class
  private
    FHandle: TZarvHandle;
  public
    { Index '': sample.idx where the station finds it. }
    constructor Create(const Index: AnsiString = ''; Mode: Int32 = ZARV_LIVE;
      Lib: TZarvLibrary = nil);
    destructor Destroy; override;
    { The value stored for Key (upper-case it first); False when it is not there. }
    function Lookup(const Key: AnsiString; out Value: AnsiString): Boolean;
    function Path: AnsiString;
    function Replaced: Boolean;
    function KeyReads: Int32;
    property Handle: TZarvHandle read FHandle;
  end;

{ A status that is no failure (or is Allowed) passed on; a failure raised
  with the thread's reason. }
function ZarvChecked(Status: Int32; Allowed: Int32 = ZARV_OK): Int32;
{ The reason of the calling thread's last failure, '' when none. }
function ZarvStationError: AnsiString;
function ZarvStationVersion: AnsiString;
{ The library's version as one number, 1000000 for 1.0.0. }
function ZarvStationVersionNumber: Int32;
{ A short text for a status: 'found', 'bad input', 'not an error' for 0. }
function ZarvStatusName(Status: Int32): AnsiString;
{ A char field of a record up to its NUL. }
function ZarvField(const Field: array of AnsiChar): AnsiString;

{ Short and long path from (Lat1, Lon1) to (Lat2, Lon2). }
function ZarvBeam(Lat1, Lon1, Lat2, Lon2: Double; RadiusKm: Double = ZarvEarthRadiusKm;
  Lib: TZarvLibrary = nil): TZarvPaths;
function ZarvMeasure(Lat1, Lon1, Lat2, Lon2: Double; RadiusKm: Double = ZarvEarthRadiusKm;
  Lib: TZarvLibrary = nil): TZarvRoute;
{ The centre of a locator's square; False for no locator. }
function ZarvLocatorCentre(const Locator: AnsiString; out Lat, Lon: Double): Boolean;
{ The locator of 4, 6 or 8 characters of the square that holds a point. }
function ZarvLocator(Lat, Lon: Double; Characters: Int32 = 6): AnsiString;
{ A locator or LAT,LON; False for anything else. }
function ZarvPlace(const Text: AnsiString; out Place: TZarvPlace): Boolean;
{ A number as people write one; False for anything else. }
function ZarvNumber(const Text: AnsiString; out Value: Double): Boolean;
{ A call sign as typed, made ready to resolve; False when it is none. }
function ZarvCallSign(const Typed: AnsiString; out Call: AnsiString): Boolean;
{ "UTC+1", "UTC-3.5" for an offset in hours east, -14 to 14; a bearing of 0
  to 360 degrees with one decimal, "0.0" to "359.9". Any other number, or one
  that is not finite, raises EZarvBadInput. }
function ZarvUtcText(HoursEast: Double): AnsiString;
function ZarvBearingText(Degrees: Double): AnsiString;
{ Bytes fit for one line of a message, cut after Most bytes. }
function ZarvMessageText(const Bytes: AnsiString; Most: Int32 = 40): AnsiString;
{ A data file of the station where it looks for it; '' when none has it. }
function ZarvDataFile(const Name: AnsiString): AnsiString;
function ZarvIsRegularFile(const Path: AnsiString): Boolean;
function ZarvSameFile(const A, B: AnsiString): Boolean;

{ Every call of InFile ('-': standard input) as CSV into OutFile ('-':
  standard output); From: the station, '' for no paths. }
function ZarvCallsFile(Countries: TZarvCountries; const InFile: AnsiString;
  const OutFile: AnsiString = '-'; const From: AnsiString = '';
  RadiusKm: Double = ZarvEarthRadiusKm): TZarvCallsSummary;
{ Adds COUNTRY, DXCC, CQZ, ITUZ, CONT and DISTANCE to each record of a log. }
function ZarvAdifEnrich(Countries: TZarvCountries; const InFile: AnsiString;
  const OutFile: AnsiString = '-'; const From: AnsiString = ''; Flags: Int32 = 0;
  RadiusKm: Double = ZarvEarthRadiusKm; const Report: AnsiString = ''): TZarvAdifSummary;
{ The beam map (SVG) centred on From into OutFile ('-': standard output);
  Land '' for land.txt where the station finds it, Date '' for today's. }
function ZarvMapWrite(Countries: TZarvCountries; const From, OutFile: AnsiString;
  const Call: AnsiString = ''; const Places: AnsiString = ''; Paper: Int32 = ZARV_PAPER_A4;
  Flags: Int32 = 0; RadiusKm: Double = ZarvEarthRadiusKm; const Land: AnsiString = '';
  const Date: AnsiString = ''): TZarvMapSummary;
{ Writes NAME.idx and a new data file from CALL,VALUE lines; Note (may be
  nil) hears what the build tells while it goes on. }
function ZarvIndexBuild(const Csv, Name: AnsiString; Note: TZarvNoteFn = nil;
  Context: Pointer = nil; WaitSeconds: Double = -1): TZarvBuildSummary;
{ Writes the country index NAME.idx from cty.dat or cty.csv; DxccCsv, when
  not '', the cty.csv of the same release as a cty.dat. }
function ZarvCountriesBuild(const CountryFile, DxccCsv, Name: AnsiString;
  Note: TZarvNoteFn = nil; Context: Pointer = nil;
  WaitSeconds: Double = -1): TZarvCountriesBuildSummary;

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

{ --------------------------------------------------------------------------- }
{ The station }

constructor EZarvStation.CreateStatus(AStatus: Int32; const Reason: AnsiString);
begin
  inherited Create(Reason);
  Status := AStatus;
end;

function ZarvStationError: AnsiString;
begin
  Result := AnsiString(zarv_station_error);
end;

function ZarvStationVersion: AnsiString;
begin
  Result := AnsiString(zarv_station_version);
end;

function ZarvStationVersionNumber: Int32;
begin
  Result := zarv_station_version_number;
end;

function ZarvStatusName(Status: Int32): AnsiString;
begin
  Result := AnsiString(zarv_status_name(Status));
end;

function Failure(Status: Int32): EZarvStation;
var
  Reason: AnsiString;
begin
  Reason := ZarvStationError;
  if Reason = '' then
    Reason := 'zarv_station failed';
  if (Status = ZARV_BAD_INPUT) or (Status = ZARV_NOT_A_CALL) then
    Result := EZarvBadInput.CreateStatus(Status, Reason)
  else
    Result := EZarvStation.CreateStatus(Status, Reason);
end;

function ZarvChecked(Status: Int32; Allowed: Int32): Int32;
begin
  if (Status < 0) and (Status <> Allowed) then
    raise Failure(Status);
  Result := Status;
end;

function ZarvField(const Field: array of AnsiChar): AnsiString;
begin
  Result := UpToNul(@Field[0], Length(Field));
end;

{ An area of Size bytes for a text the library puts there. }
function NewArea(Size: Integer = 256): AnsiString;
begin
  SetLength(Result, Size);
  FillChar(PAnsiChar(Result)^, Size, 0);
end;

{ True when Area holds the text of a call that returned Status (cut at its
  NUL); False when it was too small, Area grown for another try. }
function AreaText(var Area: AnsiString; Status: Int32): Boolean;
begin
  Result := Status <> ZARV_TOO_SMALL;
  if not Result then
  begin
    Area := NewArea(Length(Area) * 4);
    Exit;
  end;
  ZarvChecked(Status);
  Area := UpToNul(PAnsiChar(Area), Length(Area));
end;

function LibraryHandle(Lib: TZarvLibrary): TZarvHandle;
begin
  if Lib = nil then
    Result := nil
  else
    Result := Lib.Handle;
end;

constructor TZarvLibrary.Create(const Path: AnsiString);
begin
  inherited Create;
  FHandle := zarv_library_open(PAnsiChar(Path));
  if FHandle = nil then
    raise Failure(ZARV_FAILED);
end;

destructor TZarvLibrary.Destroy;
begin
  zarv_library_close(FHandle);   { a nil handle is ignored }
  FHandle := nil;
  inherited Destroy;
end;

function TZarvLibrary.Path: AnsiString;
begin
  Result := NewArea;
  repeat
  until AreaText(Result, zarv_library_path(FHandle, PAnsiChar(Result), Length(Result)));
end;

constructor TZarvCountries.Create(const Index: AnsiString; Mode: Int32; Lib: TZarvLibrary);
begin
  inherited Create;
  FHandle := zarv_countries_open_with(LibraryHandle(Lib), PAnsiChar(Index), Mode);
  if FHandle = nil then
    raise Failure(ZARV_FAILED);
end;

destructor TZarvCountries.Destroy;
begin
  zarv_countries_close(FHandle);
  FHandle := nil;
  inherited Destroy;
end;

function TZarvCountries.Resolve(const Call: AnsiString): TZarvCountry;
begin
  FillChar(Result, SizeOf(Result), 0);
  ZarvChecked(zarv_countries_resolve(FHandle, PAnsiChar(Call), @Result), ZARV_NOT_A_CALL);
end;

function TZarvCountries.List: TZarvCountryArray;
var
  Count, Status: Int32;
begin
  Count := 0;
  Result := nil;
  Status := zarv_countries_list(FHandle, nil, 0, @Count);
  while Status = ZARV_TOO_SMALL do
  begin
    SetLength(Result, Count);
    Status := zarv_countries_list(FHandle, @Result[0], Count, @Count);
  end;
  ZarvChecked(Status);
  SetLength(Result, Count);
end;

function TZarvCountries.Release: AnsiString;
begin
  Result := NewArea;
  repeat
  until AreaText(Result, zarv_countries_release(FHandle, PAnsiChar(Result), Length(Result)));
end;

function TZarvCountries.Path: AnsiString;
begin
  Result := NewArea;
  repeat
  until AreaText(Result, zarv_countries_path(FHandle, PAnsiChar(Result), Length(Result)));
end;

function TZarvCountries.Replaced: Boolean;
begin
  Result := ZarvChecked(zarv_countries_replaced(FHandle)) = 1;
end;

function TZarvCountries.KeyReads: Int32;
begin
  Result := ZarvChecked(zarv_countries_key_reads(FHandle));
end;

constructor TZarvIndex.Create(const Index: AnsiString; Mode: Int32; Lib: TZarvLibrary);
begin
  inherited Create;
  FHandle := zarv_index_open_with(LibraryHandle(Lib), PAnsiChar(Index), Mode);
  if FHandle = nil then
    raise Failure(ZARV_FAILED);
end;

destructor TZarvIndex.Destroy;
begin
  zarv_index_close(FHandle);
  FHandle := nil;
  inherited Destroy;
end;

function TZarvIndex.Lookup(const Key: AnsiString; out Value: AnsiString): Boolean;
var
  Area: array[0..ZARV_VALUE_SIZE - 1] of AnsiChar;
begin
  FillChar(Area, SizeOf(Area), 0);
  Result := ZarvChecked(zarv_index_lookup(FHandle, PAnsiChar(Key), @Area[0], SizeOf(Area))) =
    ZARV_FOUND;
  Value := UpToNul(@Area[0], SizeOf(Area));
end;

function TZarvIndex.Path: AnsiString;
begin
  Result := NewArea;
  repeat
  until AreaText(Result, zarv_index_path(FHandle, PAnsiChar(Result), Length(Result)));
end;

function TZarvIndex.Replaced: Boolean;
begin
  Result := ZarvChecked(zarv_index_replaced(FHandle)) = 1;
end;

function TZarvIndex.KeyReads: Int32;
begin
  Result := ZarvChecked(zarv_index_key_reads(FHandle));
end;

function ZarvBeam(Lat1, Lon1, Lat2, Lon2: Double; RadiusKm: Double; Lib: TZarvLibrary): TZarvPaths;
begin
  ZarvChecked(zarv_beam_with(LibraryHandle(Lib), RadiusKm, Lat1, Lon1, Lat2, Lon2, @Result));
end;

function ZarvMeasure(Lat1, Lon1, Lat2, Lon2: Double; RadiusKm: Double;
  Lib: TZarvLibrary): TZarvRoute;
begin
  ZarvChecked(zarv_measure(LibraryHandle(Lib), RadiusKm, Lat1, Lon1, Lat2, Lon2, @Result));
end;

function ZarvLocatorCentre(const Locator: AnsiString; out Lat, Lon: Double): Boolean;
begin
  Lat := 0;
  Lon := 0;
  Result := zarv_locator_centre(PAnsiChar(Locator), @Lat, @Lon) = ZARV_OK;
end;

function ZarvLocator(Lat, Lon: Double; Characters: Int32): AnsiString;
var
  Area: array[0..8] of AnsiChar;
begin
  FillChar(Area, SizeOf(Area), 0);
  ZarvChecked(zarv_locator(Lat, Lon, Characters, @Area[0], SizeOf(Area)));
  Result := UpToNul(@Area[0], SizeOf(Area));
end;

function ZarvPlace(const Text: AnsiString; out Place: TZarvPlace): Boolean;
var
  At: TZarvPosition;
  Shown: array[0..31] of AnsiChar;
begin
  FillChar(Shown, SizeOf(Shown), 0);
  At.latitude := 0;
  At.longitude := 0;
  Result := zarv_place(PAnsiChar(Text), @At, @Shown[0], SizeOf(Shown)) = ZARV_OK;
  Place.Locator := UpToNul(@Shown[0], SizeOf(Shown));
  Place.Latitude := At.latitude;
  Place.Longitude := At.longitude;
end;

function ZarvNumber(const Text: AnsiString; out Value: Double): Boolean;
begin
  Value := 0;
  Result := zarv_number(PAnsiChar(Text), @Value) = ZARV_OK;
end;

function ZarvCallSign(const Typed: AnsiString; out Call: AnsiString): Boolean;
begin
  { The call is never longer than what was typed. }
  Call := NewArea(Length(Typed) + 1);
  Result := zarv_call_sign(PAnsiChar(Typed), PAnsiChar(Call), Length(Call)) = ZARV_OK;
  Call := UpToNul(PAnsiChar(Call), Length(Call));
end;

function ZarvUtcText(HoursEast: Double): AnsiString;
begin
  Result := NewArea;
  repeat
  until AreaText(Result, zarv_utc_text(HoursEast, PAnsiChar(Result), Length(Result)));
end;

function ZarvBearingText(Degrees: Double): AnsiString;
begin
  Result := NewArea;
  repeat
  until AreaText(Result, zarv_bearing_text(Degrees, PAnsiChar(Result), Length(Result)));
end;

function ZarvMessageText(const Bytes: AnsiString; Most: Int32): AnsiString;
begin
  Result := NewArea;
  repeat
  until AreaText(Result, zarv_message_text(PAnsiChar(Bytes), Length(Bytes), Most,
    PAnsiChar(Result), Length(Result)));
end;

function ZarvDataFile(const Name: AnsiString): AnsiString;
begin
  Result := NewArea(4096);
  if zarv_data_file(PAnsiChar(Name), PAnsiChar(Result), Length(Result)) = ZARV_FOUND then
    Result := UpToNul(PAnsiChar(Result), Length(Result))
  else
    Result := '';
end;

function ZarvIsRegularFile(const Path: AnsiString): Boolean;
begin
  Result := zarv_is_regular_file(PAnsiChar(Path)) = 1;
end;

function ZarvSameFile(const A, B: AnsiString): Boolean;
begin
  Result := zarv_same_file(PAnsiChar(A), PAnsiChar(B)) = 1;
end;

function ZarvCallsFile(Countries: TZarvCountries; const InFile, OutFile, From: AnsiString;
  RadiusKm: Double): TZarvCallsSummary;
begin
  FillChar(Result, SizeOf(Result), 0);
  ZarvChecked(zarv_calls_file(Countries.Handle, PAnsiChar(InFile), PAnsiChar(OutFile),
    PAnsiChar(From), RadiusKm, @Result));
end;

function ZarvAdifEnrich(Countries: TZarvCountries; const InFile, OutFile, From: AnsiString;
  Flags: Int32; RadiusKm: Double; const Report: AnsiString): TZarvAdifSummary;
begin
  FillChar(Result, SizeOf(Result), 0);
  ZarvChecked(zarv_adif_enrich(Countries.Handle, PAnsiChar(InFile), PAnsiChar(OutFile),
    PAnsiChar(From), Flags, RadiusKm, PAnsiChar(Report), @Result));
end;

function ZarvMapWrite(Countries: TZarvCountries; const From, OutFile, Call, Places: AnsiString;
  Paper, Flags: Int32; RadiusKm: Double; const Land, Date: AnsiString): TZarvMapSummary;
begin
  FillChar(Result, SizeOf(Result), 0);
  ZarvChecked(zarv_map_write(Countries.Handle, PAnsiChar(From), PAnsiChar(Call),
    PAnsiChar(Places), Paper, Flags, RadiusKm, PAnsiChar(Land), PAnsiChar(Date),
    PAnsiChar(OutFile), @Result));
end;

function ZarvIndexBuild(const Csv, Name: AnsiString; Note: TZarvNoteFn; Context: Pointer;
  WaitSeconds: Double): TZarvBuildSummary;
begin
  FillChar(Result, SizeOf(Result), 0);
  ZarvChecked(zarv_index_build(PAnsiChar(Csv), PAnsiChar(Name), WaitSeconds, Note, Context,
    @Result));
end;

function ZarvCountriesBuild(const CountryFile, DxccCsv, Name: AnsiString; Note: TZarvNoteFn;
  Context: Pointer; WaitSeconds: Double): TZarvCountriesBuildSummary;
begin
  FillChar(Result, SizeOf(Result), 0);
  ZarvChecked(zarv_countries_build(PAnsiChar(CountryFile), PAnsiChar(DxccCsv), PAnsiChar(Name),
    WaitSeconds, Note, Context, @Result));
end;

end.

{ A reader reached over TCP or a serial port, on top of the tarvik unit's
  declarations: its own connection for every exchange, arguments checked
  against the export table's ranges before anything is sent, a reply taken
  only when it answers the request just sent, events deleted only after they
  were handed out, failures as exceptions, scalar results as var
  parameters.

  Linking on Linux: Free Pascal asks the linker for -ltarvik, which only
  the unversioned libtarvik.so of the development package satisfies. With
  only libtarvik.so.0 installed, compile with
    fpc -XLAtarvik.so.0=c -k-l:libtarvik.so.0 -Fl<its folder> program.pas
  which puts the C library in the name's place and names the versioned file
  whole. Free Pascal substitutes names only in a program that links the C
  library: this unit does; a program that uses the tarvik unit alone adds
  the directive $LINKLIB c. }
unit tarvikreader;

{$IFDEF FPC}{$MODE DELPHI}{$ENDIF}
{$IF DEFINED(FPC) AND DEFINED(LINUX)}
  {$LINKLIB c}
  {$DEFINE LIBC_ERRNO}
{$IFEND}

interface

uses SysUtils, SyncObjs, tarvik;

type
  { What made a call fail. }
  TTarvikFailure = (
    tfTransport,          { no connection or port, or the request did not go out; Code: the system's error number when known }
    tfTimeout,            { no reply within the reply time }
    tfBadFrame,           { a reply that is no frame, or of an unknown code (BlockAvail -1) }
    tfChecksum,           { the reply's checksum did not hold (BlockAvail -2) }
    tfErrorReply,         { the reader's error reply; Code: the reader's error code }
    tfNothingWritten,     { the reply's getter handed out nothing }
    tfLateReply,          { a late reply of an earlier request came in the way }
    tfStatus,             { the reader answered with a non-zero status; Code: the status }
    tfDeleteUnconfirmed); { a delete's reply was lost or damaged; Count: the events of the page concerned }

  ETarvik = class(Exception)
  public
    Kind: TTarvikFailure;
    Code: LongInt;
    Count: LongInt;
    constructor CreateKind(AKind: TTarvikFailure; const Msg: string; ACode: LongInt = 0; ACount: LongInt = 0);
  end;
  ETarvikTimeout = class(ETarvik);  { Kind tfTimeout }
  ETarvikStatus = class(ETarvik);   { Kind tfStatus }

  TTarvikEvent = record
    Address, EventType, User, Extra: LongInt;
    Info: array[0..3] of Byte;
  end;

  { Called for each event; False stops the download (nothing of the page under
    way is deleted). }
  TTarvikEventHandler = function(const Event: TTarvikEvent): Boolean of object;

  { Calls a request export and returns its result. }
  TTarvikSend = function: LongInt of object;
  { Calls the reply's getter: True when it wrote its outputs. }
  TTarvikTake = function: Boolean of object;

  TTarvikReader = class
  private
    FIndex: LongInt;
    FSerial: Boolean;
    FBaud: LongInt;
    FOpen: Boolean;
    FUnsettled: Boolean;    { something may still be on its way: settle before the next request }
    FEverSettled: Boolean;  { settled since opened: a reply to another process's request is over }
    FSentSettled: Boolean;  { the last request went out on a settled link }
    FPassedOver: Boolean;   { the last exchange passed over a late reply }
    FCaught: LongInt;       { what a settle after a time-out took: the answer, or -4 }
    { arguments and outputs of the unit's own exchanges }
    FAddress, FCode, FCount, FRecordMode: LongInt;
    FAttributes: array[0..3] of LongInt;
    FIdentifier: AnsiString;
    FNameBlock: array[0..15] of Byte;
    FTemplate1, FTemplate2: array[0..403] of Byte;
    FFrom, FStatus, FHigh, FLow: Byte;
    FHeld, FCapacity, FUserCode: LongWord;
    FUserAttributes: array[0..3] of Byte;
    FField: array[0..19] of Byte;
    FPage: array[0..2047] of Byte;
    FPageEvents: LongInt;
    procedure Select;
    function Settle(Own: LongInt): Boolean;
    function ReplyTime(Row: Integer): LongInt;
    procedure ExchangeOnce(Row: Integer; Send: TTarvikSend; Take: TTarvikTake);
    procedure Run(Row: Integer; Send: TTarvikSend; Take: TTarvikTake; Repeatable: Boolean);
    function ReadPage(Address: LongInt; var Page: array of TTarvikEvent): LongInt;
    procedure DeletePage(Address, Count: LongInt);
    function SendFirmware: LongInt;
    function TakeFirmware: Boolean;
    function SendLogStatus: LongInt;
    function TakeLogStatus: Boolean;
    function SendPage: LongInt;
    function TakePage: Boolean;
    function SendDelete: LongInt;
    function TakeStatus: Boolean;
    function SendAddUser: LongInt;
    function TakeAddUser: Boolean;
    function SendReadUser: LongInt;
    function TakeUser: Boolean;
  public
    { The reply time-out: how long a reply is waited for (on a serial line
      also the time its longest reply takes at the baud rate), and how long
      the link must stay quiet to be settled. }
    ReplyTimeoutMs: LongInt;
    { How often a read is sent again after a lost or damaged reply. }
    Retries: LongInt;
    { Connects to host:port on the first connection entry no other reader holds. }
    constructor Tcp(const Host: AnsiString; Port: LongInt; TimeoutMs: LongInt = 3000);
    { Opens a serial port (8N1) at a rate of TarvikBaudRates. The library
      drives one serial port: a second serial reader is refused while one is
      open. }
    constructor Serial(const Port: AnsiString; Baud: LongInt = 19200);
    destructor Destroy; override;
    { One exchange: settles the link if it needs it, calls Send (which calls
      the export named Request), waits for that request's answer, passing
      over late replies of earlier requests, and calls Take for its getter.
      A time-out settles the link, and a reply of the request's answer that
      comes meanwhile, before any other, is still taken as the request's
      own: a reader slower than the time-out is served at its pace.
      A Repeatable request (a read) is sent again after a lost or damaged
      reply, up to Retries times; any other never is. A broadcast is sent
      and not waited for. Send and Take run inside TarvikTurn. Raises
      ETarvik. }
    procedure Exchange(const Request: AnsiString; Send: TTarvikSend; Take: TTarvikTake; Repeatable: Boolean);
    { The firmware version: the first byte, a point, the second's two BCD digits. }
    function Firmware(Address: LongInt): string;
    function EventsHeld(Address: LongInt): LongInt;
    { Every event, page by page, deleting each page once the handler took
      all of it. No event is deleted without having been handed out; an
      event is handed out twice only when the reply to its delete was lost,
      which the download reports as "delete unconfirmed" (ETarvik of kind
      tfDeleteUnconfirmed, Count the events concerned). }
    procedure DownloadEvents(Address: LongInt; Handler: TTarvikEventHandler);
    { Adds a user record alone (record mode 0): Attributes are its four
      attribute bytes, Name ASCII of at most 16 characters, Identifier 20
      hexadecimal digits. }
    procedure AddUser(Address, Code: LongInt; const Attributes: array of LongInt; const Name: AnsiString;
      const Identifier: AnsiString = '00000000000000000000'); overload;
    { The same with a record mode: modes 1 and 2 send the finger's two
      templates along (each padded with zeros to 404 bytes), any other sends
      none and takes empty ones. }
    procedure AddUser(Address, Code: LongInt; const Attributes: array of LongInt; const Name, Identifier: AnsiString;
      RecordMode: LongInt; const Template1, Template2: array of Byte); overload;
    { Reads a user back: False when the reader has none. }
    function ReadUser(Address, Code: LongInt; var Name, Identifier: AnsiString; var Attributes: array of Byte): Boolean;
  end;

const
  { The rates OpenPort sets (the header's TARVIK_BAUD_RATES). }
  TarvikBaudRates: array[0..14] of LongInt = (110, 300, 600, 1200, 2400, 4800, 9600, 14400, 19200, 38400,
    56000, 57600, 115200, 128000, 256000);

{ Raises EArgumentOutOfRangeException when Value is outside the range the
  export table gives Export.Parameter. }
procedure CheckArgument(const Export, Parameter: AnsiString; Value: LongInt);

{ The row of TarvikRequests for a request export; -1 for none. }
function TarvikRequestRow(const Request: AnsiString): Integer;

var
  { The lock every exchange of every reader takes: the library holds one
    exchange at a time. }
  TarvikTurn: TCriticalSection;

implementation

const
  PageSize = 255;
  NoEvent = $FF;
  BitsPerCharacter = 10;
  { Failures after which a read may be sent again. }
  RetriedFailures = [tfTimeout, tfBadFrame, tfChecksum, tfNothingWritten, tfLateReply];

var
  EntriesInUse: array[0..1023] of Boolean;
  SerialInUse: Boolean;
  RowFirmware, RowLogStatus, RowPage, RowDelete, RowAddUser, RowReadUser: Integer;

{$IFDEF LIBC_ERRNO}
function __errno_location: PLongInt; cdecl; external 'c' name '__errno_location';
{$ENDIF}

{ The error number the library's last failed system call left, where the
  platform keeps one for us to read. }
function SystemError: LongInt;
begin
{$IF DEFINED(LIBC_ERRNO)}
  Result := __errno_location^;
{$ELSEIF DEFINED(MSWINDOWS)}
  Result := GetLastOSError;
{$ELSE}
  Result := 0;
{$IFEND}
end;

procedure ClearSystemError;
begin
{$IFDEF LIBC_ERRNO}
  __errno_location^ := 0;
{$ENDIF}
end;

{ The system's words for an error number; the name look-up's two as the
  library reports them on every platform. }
function SystemErrorText(Error: LongInt): string;
begin
  case Error of
    11001: Result := 'host not found';
    11002: Result := 'the name server did not answer; try again';
  else
    Result := SysErrorMessage(Error);
  end;
end;

constructor ETarvik.CreateKind(AKind: TTarvikFailure; const Msg: string; ACode: LongInt; ACount: LongInt);
begin
  inherited Create(Msg);
  Kind := AKind;
  Code := ACode;
  Count := ACount;
end;

procedure CheckArgument(const Export, Parameter: AnsiString; Value: LongInt);
var
  I: Integer;
  Name: AnsiString;
begin
  Name := Export + '.' + Parameter;
  for I := Low(TarvikRanges) to High(TarvikRanges) do
    if AnsiString(TarvikRanges[I].Name) = Name then
    begin
      if (Value < TarvikRanges[I].Lowest) or (Value > TarvikRanges[I].Highest) then
        raise EArgumentOutOfRangeException.CreateFmt('%s: %s is %d to %d, not %d',
          [Export, Parameter, TarvikRanges[I].Lowest, TarvikRanges[I].Highest, Value]);
      Exit;
    end;
end;

function TarvikRequestRow(const Request: AnsiString): Integer;
var
  I: Integer;
begin
  Result := -1;
  for I := Low(TarvikRequests) to High(TarvikRequests) do
    if AnsiString(TarvikRequests[I].Name) = Request then Exit(I);
end;

function Ticks: QWord;
begin
  Result := GetTickCount64;
end;

function Failure(Kind: TTarvikFailure; const Msg: string; Code: LongInt = 0; Count: LongInt = 0): ETarvik;
begin
  case Kind of
    tfTimeout: Result := ETarvikTimeout.CreateKind(Kind, Msg, Code, Count);
    tfStatus: Result := ETarvikStatus.CreateKind(Kind, Msg, Code, Count);
  else
    Result := ETarvik.CreateKind(Kind, Msg, Code, Count);
  end;
end;

// The error reply's code is its one payload byte: "{AAFF" EE "CC}".
function ErrorReplyCode: LongInt;
var
  Frame: AnsiString;
begin
  Frame := AnsiString(GetRecvBf);
  Result := StrToIntDef('$' + string(Copy(Frame, 6, 2)), -1);
end;

{ ---- opening and closing ---- }

constructor TTarvikReader.Tcp(const Host: AnsiString; Port: LongInt; TimeoutMs: LongInt);
var
  Start: QWord;
  Error: LongInt;
begin
  inherited Create;
  ReplyTimeoutMs := 2000;
  CheckArgument('SocketClientConnect', 'port', Port);
  TarvikTurn.Acquire;
  try
    FIndex := 0;
    while (FIndex <= High(EntriesInUse)) and EntriesInUse[FIndex] do Inc(FIndex);
    if FIndex > High(EntriesInUse) then raise Failure(tfTransport, 'every connection entry is in use');
    if SocketClientConnect(PAnsiChar(Host), Port, FIndex) <> 1 then
      raise Failure(tfTransport, Format('the connection to %s:%d could not be started', [Host, Port]));
    EntriesInUse[FIndex] := True;
    FOpen := True;
  finally
    TarvikTurn.Release;
  end;
  Start := Ticks;
  while True do
  begin
    TarvikTurn.Acquire;
    try
      Error := GetLastErrorCode(FIndex);  { the error first: the status query lets a failed entry go }
      if Error <> 0 then
      begin
        ClientConnectionStatus(FIndex);
        raise Failure(tfTransport, Format('cannot connect to %s:%d: %s (error %d)',
          [Host, Port, SystemErrorText(Error), Error]), Error);
      end;
      if ClientConnectionStatus(FIndex) = 1 then Exit;
    finally
      TarvikTurn.Release;
    end;
    if Ticks - Start > QWord(TimeoutMs) then
      raise Failure(tfTimeout, Format('no connection to %s:%d within %d ms', [Host, Port, TimeoutMs]));
    Sleep(1);
  end;
end;

constructor TTarvikReader.Serial(const Port: AnsiString; Baud: LongInt);
var
  I: Integer;
  Known: Boolean;
  Rates: string;
  Error: LongInt;
begin
  inherited Create;
  ReplyTimeoutMs := 2000;
  Known := False;
  Rates := '';
  for I := Low(TarvikBaudRates) to High(TarvikBaudRates) do
  begin
    Known := Known or (TarvikBaudRates[I] = Baud);
    Rates := Rates + ' ' + IntToStr(TarvikBaudRates[I]);
  end;
  { the library would take any other rate for 19200 }
  if not Known then
    raise EArgumentOutOfRangeException.CreateFmt('OpenPort: the baud rate is one of%s, not %d', [Rates, Baud]);
  TarvikTurn.Acquire;
  try
    if SerialInUse then raise Failure(tfTransport, 'the library drives one serial port, and it is open');
    ClearSystemError;
    if OpenPort(PAnsiChar(Port), Baud) <> 1 then
    begin
      Error := SystemError;
      ClosePort;  { a device that opened but would not take the settings stays held until closed }
      if Error <> 0 then
        raise Failure(tfTransport, Format('cannot open the serial port %s: %s (error %d)',
          [Port, SystemErrorText(Error), Error]), Error);
      raise Failure(tfTransport, Format('cannot open the serial port %s', [Port]));
    end;
    SerialInUse := True;
    FSerial := True;
    FBaud := Baud;
    FOpen := True;
  finally
    TarvikTurn.Release;
  end;
end;

destructor TTarvikReader.Destroy;
begin
  if FOpen then
  begin
    TarvikTurn.Acquire;
    try
      if FSerial then
      begin
        ClosePort;
        SerialInUse := False;
      end
      else
      begin
        ClientConnectionStatus(FIndex);
        SocketClientDisconnect(FIndex);
        EntriesInUse[FIndex] := False;
      end;
      FOpen := False;
    finally
      TarvikTurn.Release;
    end;
  end;
  inherited Destroy;
end;

{ ---- exchanges ---- }

procedure TTarvikReader.Select;
begin
  if not FOpen then raise Failure(tfTransport, 'the reader is closed');
  if FSerial then
    CommunicationSetType(0)
  else
  begin
    CommunicationSetType(1);
    if SetActiveClientConnection(FIndex) <> 1 then
      raise Failure(tfTransport, Format('connection entry %d is not connected', [FIndex]));
  end;
end;

function TTarvikReader.ReplyTime(Row: Integer): LongInt;
begin
  Result := ReplyTimeoutMs;
  if FSerial then
    Inc(Result, Int64(TarvikRequests[Row].ReplyCharacters) * BitsPerCharacter * 1000 div FBaud);
end;

{ Drops whatever arrives until the link has been quiet for a reply time-out:
  a reply still on its way then cannot be taken for the next one. Own is
  the answer of a request whose time-out ends in this settle, or
  TarvikNoAnswer: a frame of that code that comes before any other is the
  request's own reply, and True is returned at once with it decoded. }
function TTarvikReader.Settle(Own: LongInt): Boolean;
var
  Quiet: QWord;
  Held, Now: Int64;
  Got: LongInt;
begin
  Result := False;
  Quiet := Ticks;
  Held := StrLen(GetRecvBf);
  repeat
    Got := BlockAvail;
    { the request's reply, or its refusal: the error reply answers any }
    if (Own <> TarvikNoAnswer) and ((Got = Own) or (Got = -4)) then
    begin
      FCaught := Got;
      Result := True;
      Break;
    end;
    if Got <> -3 then Own := TarvikNoAnswer;  { another frame: whatever follows may answer something else }
    Now := StrLen(GetRecvBf);
    if (Got <> -3) or (Now <> Held) then
    begin
      Quiet := Ticks;
      Held := Now;
    end;
  until Ticks - Quiet >= QWord(ReplyTimeoutMs);
  FUnsettled := False;
  { cut short, the quiet period says nothing of replies to other processes }
  if not Result then FEverSettled := True;
end;

procedure TTarvikReader.ExchangeOnce(Row: Integer; Send: TTarvikSend; Take: TTarvikTake);
var
  Request: string;
  Answer, Got, Limit, Error, Own: LongInt;
  Start: QWord;

  procedure TakeReply;
  begin
    if FPassedOver then FUnsettled := True;
    if not Take() then
    begin
      FUnsettled := True;
      raise Failure(tfNothingWritten, Request + ': the reply''s getter handed out nothing');
    end;
  end;

begin
  Request := string(TarvikRequests[Row].Name);
  Answer := TarvikRequests[Row].Answer;
  if FUnsettled then Settle(TarvikNoAnswer);
  FSentSettled := FEverSettled;
  FPassedOver := False;
  if Send() <= 0 then
  begin
    FUnsettled := True;
    raise Failure(tfTransport, Request + ': the request did not go out');
  end;
  if Answer = TarvikNoAnswer then Exit;
  Limit := ReplyTime(Row);
  Start := Ticks;
  repeat
    Got := BlockAvail;
    if Got = Answer then
    begin
      TakeReply;
      Exit;
    end;
    case Got of
      -3: ;
      -4:
        begin
          if FPassedOver then FUnsettled := True;
          Error := ErrorReplyCode;
          raise Failure(tfErrorReply, Format('%s: the reader answered with error code %d', [Request, Error]), Error);
        end;
      -1:
        begin
          FUnsettled := True;
          raise Failure(tfBadFrame, Request + ': bad reply frame', Got);
        end;
      -2:
        begin
          FUnsettled := True;
          raise Failure(tfChecksum, Format('%s: checksum error (received %.2X, computed %.2X)',
            [Request, GetRcvCheck, GetCalcCheck]), Got);
        end;
    else
      { a late reply of an earlier request }
      FPassedOver := True;
      if Byte(Got) in TarvikRequests[Row].ModeCodes then
      begin
        FUnsettled := True;
        raise Failure(tfLateReply, Format('%s: a late reply (code %.2X) came first and may have taken the ' +
          'request''s mode, so its own reply cannot be read', [Request, Got]), Got);
      end;
    end;
  until Ticks - Start > QWord(Limit);
  { A reader slower than the time-out is still served: with nothing asked
    since and nothing else passed over, a reply of the request's code that
    comes while the link settles is its own. A delete on a link just opened
    may meet another process's reply. }
  Own := TarvikNoAnswer;
  if not FPassedOver and (FSentSettled or (Row <> RowDelete)) then Own := Answer;
  if Settle(Own) then
  begin
    if FCaught = -4 then
    begin
      Error := ErrorReplyCode;
      raise Failure(tfErrorReply, Format('%s: the reader answered with error code %d', [Request, Error]), Error);
    end;
    TakeReply;
    Exit;
  end;
  raise Failure(tfTimeout, Format('%s: no reply within %d ms', [Request, Limit]));
end;

procedure TTarvikReader.Run(Row: Integer; Send: TTarvikSend; Take: TTarvikTake; Repeatable: Boolean);
var
  Attempt: LongInt;
begin
  Attempt := 0;
  TarvikTurn.Acquire;
  try
    while True do
      try
        Select;
        ExchangeOnce(Row, Send, Take);
        Exit;
      except
        on E: ETarvik do
          if Repeatable and (E.Kind in RetriedFailures) and (Attempt < Retries) then
            Inc(Attempt)
          else
            raise;
      end;
  finally
    TarvikTurn.Release;
  end;
end;

procedure TTarvikReader.Exchange(const Request: AnsiString; Send: TTarvikSend; Take: TTarvikTake;
  Repeatable: Boolean);
var
  Row: Integer;
begin
  Row := TarvikRequestRow(Request);
  if Row < 0 then raise EArgumentException.CreateFmt('%s is no request export', [Request]);
  Run(Row, Send, Take, Repeatable);
end;

{ ---- the reader's requests ---- }

function TTarvikReader.SendFirmware: LongInt;
begin
  Result := RequestFirmwareVersion(FAddress);
end;

function TTarvikReader.TakeFirmware: Boolean;
begin
  FFrom := $FF;
  FStatus := $FF;
  FHigh := $FF;
  FLow := $FF;
  Result := GetFirmwareVersion(@FFrom, @FStatus, @FHigh, @FLow) = 1;
end;

function TTarvikReader.Firmware(Address: LongInt): string;
begin
  CheckArgument('RequestFirmwareVersion', 'address', Address);
  TarvikTurn.Acquire;
  try
    FAddress := Address;
    Run(RowFirmware, SendFirmware, TakeFirmware, True);
    if FStatus <> 0 then raise Failure(tfStatus, 'the reader refused the firmware version', FStatus);
    Result := Format('%d.%.2x', [FHigh, FLow]);
  finally
    TarvikTurn.Release;
  end;
end;

function TTarvikReader.SendLogStatus: LongInt;
begin
  Result := RequestLogStatus(FAddress);
end;

function TTarvikReader.TakeLogStatus: Boolean;
begin
  FFrom := $FF;
  FHeld := High(LongWord);
  FCapacity := High(LongWord);
  Result := GetLogStatus(@FFrom, @FHeld, @FCapacity) = 1;
end;

function TTarvikReader.EventsHeld(Address: LongInt): LongInt;
begin
  CheckArgument('RequestLogStatus', 'address', Address);
  TarvikTurn.Acquire;
  try
    FAddress := Address;
    Run(RowLogStatus, SendLogStatus, TakeLogStatus, True);
    Result := FHeld;
  finally
    TarvikTurn.Release;
  end;
end;

function TTarvikReader.SendPage: LongInt;
begin
  Result := RequestNumerousEvents(FAddress, PageSize);
end;

function TTarvikReader.TakePage: Boolean;
begin
  FFrom := $FF;
  FillChar(FPage, SizeOf(FPage), $FF);
  FPageEvents := GetRequestNumerousEvents(@FFrom, @FPage[0]);
  { an empty page hands out its count byte alone, and 0 }
  Result := (FPage[0] = FPageEvents) and (FPageEvents <= PageSize);
end;

{ A page that may be a late reply to an earlier page request is not handed
  out: it is asked for again on a settled link. }
function TTarvikReader.ReadPage(Address: LongInt; var Page: array of TTarvikEvent): LongInt;
var
  I, At, Attempt: LongInt;
begin
  Result := 0;
  Attempt := 0;
  TarvikTurn.Acquire;
  try
    FAddress := Address;
    while True do
      try
        Select;
        ExchangeOnce(RowPage, SendPage, TakePage);
        if FSentSettled and not FPassedOver then Break;
        FUnsettled := True;
        raise Failure(tfLateReply, 'RequestNumerousEvents: a late reply came in the way, so the page may be a late one');
      except
        on E: ETarvik do
          if (E.Kind in RetriedFailures) and (Attempt < Retries) then
            Inc(Attempt)
          else
            raise;
      end;
    for I := 0 to FPageEvents - 1 do
    begin
      if I > High(Page) then Break;
      At := 1 + 8 * I;
      if FPage[At] = NoEvent then Break;
      Page[I].Address := FFrom;
      Page[I].EventType := FPage[At];
      Page[I].User := FPage[At + 1] shl 8 or FPage[At + 2];
      Move(FPage[At + 3], Page[I].Info[0], 4);
      Page[I].Extra := FPage[At + 7];
      Result := I + 1;
    end;
  finally
    TarvikTurn.Release;
  end;
end;

function TTarvikReader.SendDelete: LongInt;
begin
  Result := DeleteNumerousEvents(FAddress, FCount);
end;

function TTarvikReader.TakeStatus: Boolean;
begin
  FFrom := $FF;
  FStatus := $FF;
  Result := GetDeleteNumerousEvents(@FFrom, @FStatus) = 1;
end;

{ Never sent again: the reader may have deleted the page already. }
procedure TTarvikReader.DeletePage(Address, Count: LongInt);
begin
  TarvikTurn.Acquire;
  try
    FAddress := Address;
    FCount := Count;
    Select;
    try
      ExchangeOnce(RowDelete, SendDelete, TakeStatus);
    except
      on E: ETarvik do
        if E.Kind in [tfTimeout, tfBadFrame, tfChecksum, tfNothingWritten] then
          raise Failure(tfDeleteUnconfirmed, Format('delete unconfirmed: %s; the %d events just handed out may be ' +
            'handed out again by the next download', [E.Message, Count]), E.Code, Count)
        else
          raise;
    end;
    if FStatus <> 0 then raise Failure(tfStatus, 'the reader refused the delete', FStatus);
  finally
    TarvikTurn.Release;
  end;
end;

procedure TTarvikReader.DownloadEvents(Address: LongInt; Handler: TTarvikEventHandler);
var
  Events: array[0..PageSize - 1] of TTarvikEvent;
  Count, I: LongInt;
begin
  CheckArgument('RequestNumerousEvents', 'address', Address);
  TarvikTurn.Acquire;
  try
    Select;
    { a reply to another process's request may still be on its way }
    if not FEverSettled then Settle(TarvikNoAnswer);
  finally
    TarvikTurn.Release;
  end;
  repeat
    Count := ReadPage(Address, Events);
    for I := 0 to Count - 1 do
      if not Handler(Events[I]) then Exit;
    if Count > 0 then DeletePage(Address, Count);
  until Count = 0;
end;

function TTarvikReader.SendAddUser: LongInt;
begin
  Result := tarvik.AddUser(FAddress, FRecordMode, FCode, FAttributes[0], FAttributes[1], FAttributes[2],
    FAttributes[3], PByte(PAnsiChar(FIdentifier)), @FNameBlock[0], @FTemplate1[0], @FTemplate2[0]);
end;

function TTarvikReader.TakeAddUser: Boolean;
begin
  FFrom := $FF;
  FStatus := $FF;
  Result := GetAddUser(@FFrom, @FStatus) = 1;
end;

procedure TTarvikReader.AddUser(Address, Code: LongInt; const Attributes: array of LongInt; const Name: AnsiString;
  const Identifier: AnsiString);
var
  None: array of Byte;
begin
  None := nil;
  AddUser(Address, Code, Attributes, Name, Identifier, 0, None, None);
end;

procedure TTarvikReader.AddUser(Address, Code: LongInt; const Attributes: array of LongInt;
  const Name, Identifier: AnsiString; RecordMode: LongInt; const Template1, Template2: array of Byte);
const
  AttributeNames: array[0..3] of AnsiString = ('attribute1', 'attribute2', 'attribute3', 'attribute4');
var
  Digits: AnsiString;
  WithFinger: Boolean;
  I: Integer;
begin
  CheckArgument('AddUser', 'address', Address);
  CheckArgument('AddUser', 'recordMode', RecordMode);
  CheckArgument('AddUser', 'userCode', Code);
  if Length(Attributes) <> 4 then raise EArgumentException.Create('AddUser: a user has four attribute bytes');
  for I := 0 to 3 do CheckArgument('AddUser', AttributeNames[I], Attributes[I]);
  if Length(Name) > 16 then raise EArgumentException.Create('AddUser: a name has at most 16 characters');
  for I := 1 to Length(Name) do
    if (Ord(Name[I]) < $20) or (Ord(Name[I]) > $7E) then
      raise EArgumentException.Create('AddUser: only ASCII can be sent');
  Digits := UpperCase(Identifier);
  if Length(Digits) <> 20 then raise EArgumentException.Create('AddUser: the identifier is 20 hexadecimal digits');
  for I := 1 to 20 do
    if not (Digits[I] in ['0'..'9', 'A'..'F']) then
      raise EArgumentException.Create('AddUser: the identifier is 20 hexadecimal digits');
  WithFinger := (RecordMode = 1) or (RecordMode = 2);
  if (Length(Template1) > SizeOf(FTemplate1)) or (Length(Template2) > SizeOf(FTemplate2)) then
    raise EArgumentException.CreateFmt('AddUser: a template has at most %d bytes', [SizeOf(FTemplate1)]);
  if not WithFinger and ((Length(Template1) > 0) or (Length(Template2) > 0)) then
    raise EArgumentException.CreateFmt('AddUser: record mode %d sends no templates', [RecordMode]);
  TarvikTurn.Acquire;
  try
    FAddress := Address;
    FCode := Code;
    FRecordMode := RecordMode;
    for I := 0 to 3 do FAttributes[I] := Attributes[I];
    FIdentifier := Digits;
    FillChar(FNameBlock, SizeOf(FNameBlock), Ord(' '));
    if Length(Name) > 0 then Move(Name[1], FNameBlock[0], Length(Name));
    FillChar(FTemplate1, SizeOf(FTemplate1), 0);
    FillChar(FTemplate2, SizeOf(FTemplate2), 0);
    if Length(Template1) > 0 then Move(Template1[0], FTemplate1[0], Length(Template1));
    if Length(Template2) > 0 then Move(Template2[0], FTemplate2[0], Length(Template2));
    Run(RowAddUser, SendAddUser, TakeAddUser, False);
    if FStatus <> 0 then raise Failure(tfStatus, 'the reader refused the user', FStatus);
  finally
    TarvikTurn.Release;
  end;
end;

function TTarvikReader.SendReadUser: LongInt;
begin
  Result := ReadDataUser(FAddress, FCode);
end;

function TTarvikReader.TakeUser: Boolean;
begin
  FFrom := $FF;
  FStatus := $FF;
  FUserCode := High(LongWord);
  FillChar(FUserAttributes, SizeOf(FUserAttributes), $FF);
  FillChar(FField, SizeOf(FField), $FF);
  FillChar(FNameBlock, SizeOf(FNameBlock), $FF);
  Result := GetReadDataUser(@FFrom, @FStatus, @FUserCode, @FUserAttributes[0], @FUserAttributes[1],
    @FUserAttributes[2], @FUserAttributes[3], @FField[0], @FNameBlock[0]) = 1;
end;

function TTarvikReader.ReadUser(Address, Code: LongInt; var Name, Identifier: AnsiString;
  var Attributes: array of Byte): Boolean;
var
  I: Integer;
begin
  CheckArgument('ReadDataUser', 'address', Address);
  CheckArgument('ReadDataUser', 'userCode', Code);
  TarvikTurn.Acquire;
  try
    FAddress := Address;
    FCode := Code;
    Run(RowReadUser, SendReadUser, TakeUser, True);
    Result := FStatus = 0;
    if FStatus = 1 then Exit;
    if FStatus <> 0 then raise Failure(tfStatus, 'the reader refused the read', FStatus);
    if FUserCode <> LongWord(Code) then
    begin
      FUnsettled := True;
      raise Failure(tfLateReply, Format('ReadDataUser: the reply is about user %d, not %d', [FUserCode, Code]));
    end;
    SetLength(Name, 16);
    Move(FNameBlock[0], Name[1], 16);
    SetLength(Identifier, 20);
    for I := 0 to 19 do
      if FField[I] < 10 then
        Identifier[I + 1] := AnsiChar(Ord('0') + FField[I])
      else
        Identifier[I + 1] := AnsiChar(FField[I]);
    for I := 0 to 3 do
      if I <= High(Attributes) then Attributes[I] := FUserAttributes[I];
  finally
    TarvikTurn.Release;
  end;
end;

initialization
  TarvikTurn := TCriticalSection.Create;
  RowFirmware := TarvikRequestRow('RequestFirmwareVersion');
  RowLogStatus := TarvikRequestRow('RequestLogStatus');
  RowPage := TarvikRequestRow('RequestNumerousEvents');
  RowDelete := TarvikRequestRow('DeleteNumerousEvents');
  RowAddUser := TarvikRequestRow('AddUser');
  RowReadUser := TarvikRequestRow('ReadDataUser');
finalization
  TarvikTurn.Free;
end.

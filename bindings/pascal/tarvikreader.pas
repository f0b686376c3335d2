{ A reader reached over TCP, on top of the tarvik unit's declarations: its own
  connection for every exchange, arguments checked against the export
  table's ranges before anything is sent, events deleted only after they
  were handed out, failures as exceptions, scalar results as var
  parameters. }
unit tarvikreader;

{$IFDEF FPC}{$MODE DELPHI}{$ENDIF}

interface

uses SysUtils, SyncObjs, tarvik;

type
  ETarvik = class(Exception)
  public
    Code: LongInt;  { the system's error number, BlockAvail's result, or the reader's status }
    constructor CreateCode(const Msg: string; ACode: LongInt);
  end;
  ETarvikTimeout = class(ETarvik);
  ETarvikStatus = class(ETarvik);

  TTarvikEvent = record
    Address, EventType, User, Extra: LongInt;
    Info: array[0..3] of Byte;
  end;

  { Called for each event; False stops the download (nothing of the page under
    way is deleted). }
  TTarvikEventHandler = function(const Event: TTarvikEvent): Boolean of object;

  TTarvikReader = class
  private
    FIndex: LongInt;
    FOpen: Boolean;
    procedure Select;
    function ReadPage(Address, Asked: LongInt; var Page: array of TTarvikEvent): LongInt;
    procedure DeletePage(Address, Count: LongInt);
  public
    ReplyTimeoutMs: LongInt;
    Retries: LongInt;
    { Connects to host:port on the first connection entry no other reader holds. }
    constructor Tcp(const Host: AnsiString; Port: LongInt; TimeoutMs: LongInt = 3000);
    destructor Destroy; override;
    { Sends a request (its function's result is Sent) and waits for the reply:
      BlockAvail's result. Call it and the getter inside TarvikTurn. }
    function Exchange(Sent: LongInt): LongInt;
    { The firmware version: the first byte, a point, the second's two BCD digits. }
    function Firmware(Address: LongInt): string;
    function EventsHeld(Address: LongInt): LongInt;
    { Every event, page by page; a page is deleted only after the handler took
      all of it and the next is asked for. A lost delete reply raises
      ETarvikTimeout: if the delete did not happen, that page comes again. }
    procedure DownloadEvents(Address: LongInt; Handler: TTarvikEventHandler);
    { Adds a user without fingerprints; Name ASCII, at most 16 characters. }
    procedure AddUser(Address, Code: LongInt; const Name: AnsiString; const Identifier: AnsiString = '00000000000000000000');
    { Reads a user back: False when the reader has none. }
    function ReadUser(Address, Code: LongInt; var Name, Identifier: AnsiString; var Attributes: array of Byte): Boolean;
  end;

{ Raises EArgumentOutOfRangeException when Value is outside the range the
  export table gives Export.Parameter. }
procedure CheckArgument(const Export, Parameter: AnsiString; Value: LongInt);

var
  { The lock every exchange of every reader takes: the library holds one
    exchange at a time. }
  TarvikTurn: TCriticalSection;

implementation

const
  Page = 255;
  NoEvent = $FF;

var
  EntriesInUse: array[0..1023] of Boolean;

constructor ETarvik.CreateCode(const Msg: string; ACode: LongInt);
begin
  inherited Create(Msg);
  Code := ACode;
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

function Ticks: QWord;
begin
  Result := GetTickCount64;
end;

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
    if FIndex > High(EntriesInUse) then raise ETarvik.Create('every connection entry is in use');
    if SocketClientConnect(PAnsiChar(Host), Port, FIndex) <> 1 then
      raise ETarvik.Create('the connection could not be started');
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
        raise ETarvik.CreateCode(Format('cannot connect to %s:%d', [Host, Port]), Error);
      if ClientConnectionStatus(FIndex) = 1 then Exit;
    finally
      TarvikTurn.Release;
    end;
    if Ticks - Start > QWord(TimeoutMs) then
      raise ETarvikTimeout.CreateCode(Format('no connection to %s:%d', [Host, Port]), 0);
    Sleep(1);
  end;
end;

destructor TTarvikReader.Destroy;
begin
  if FOpen then
  begin
    TarvikTurn.Acquire;
    try
      ClientConnectionStatus(FIndex);
      SocketClientDisconnect(FIndex);
      EntriesInUse[FIndex] := False;
      FOpen := False;
    finally
      TarvikTurn.Release;
    end;
  end;
  inherited Destroy;
end;

procedure TTarvikReader.Select;
begin
  CommunicationSetType(1);
  if SetActiveClientConnection(FIndex) <> 1 then
    raise ETarvik.CreateCode('the connection entry is not connected', FIndex);
end;

function TTarvikReader.Exchange(Sent: LongInt): LongInt;
var
  Start: QWord;
begin
  if Sent <= 0 then raise ETarvik.Create('the request did not go out');
  Start := Ticks;
  repeat
    Result := BlockAvail;
    if (Result = -3) and (Ticks - Start > QWord(ReplyTimeoutMs)) then
      raise ETarvikTimeout.CreateCode('no reply in time', -3);
  until Result <> -3;
  if (Result = -1) or (Result = -2) or (Result = -4) then raise ETarvik.CreateCode('bad reply', Result);
end;

function TTarvikReader.Firmware(Address: LongInt): string;
var
  From, Status, High, Low: Byte;
begin
  CheckArgument('RequestFirmwareVersion', 'address', Address);
  TarvikTurn.Acquire;
  try
    Select;
    Exchange(RequestFirmwareVersion(Address));
    GetFirmwareVersion(@From, @Status, @High, @Low);
    Result := Format('%d.%.2x', [High, Low]);
  finally
    TarvikTurn.Release;
  end;
end;

function TTarvikReader.EventsHeld(Address: LongInt): LongInt;
var
  From: Byte;
  Held, Capacity: LongWord;
begin
  CheckArgument('RequestLogStatus', 'address', Address);
  TarvikTurn.Acquire;
  try
    Select;
    Exchange(RequestLogStatus(Address));
    if GetLogStatus(@From, @Held, @Capacity) <> 1 then raise ETarvik.CreateCode('not a log status', -1);
    Result := Held;
  finally
    TarvikTurn.Release;
  end;
end;

function TTarvikReader.ReadPage(Address, Asked: LongInt; var Page: array of TTarvikEvent): LongInt;
var
  Block: array[0..2047] of Byte;
  From: Byte;
  Count, I, At, Attempt: LongInt;
begin
  Count := 0;
  for Attempt := 0 to Retries do
  begin
    TarvikTurn.Acquire;
    try
      Select;
      try
        Exchange(RequestNumerousEvents(Address, Asked));
      except
        on ETarvik do
          if Attempt < Retries then Continue else raise;
      end;
      Count := GetRequestNumerousEvents(@From, @Block[0]);
      Break;
    finally
      TarvikTurn.Release;
    end;
  end;
  Result := 0;
  for I := 0 to Count - 1 do
  begin
    if (I >= Asked) or (I > High(Page)) then Break;
    At := 1 + 8 * I;
    if Block[At] = NoEvent then Break;
    Page[I].Address := From;
    Page[I].EventType := Block[At];
    Page[I].User := Block[At + 1] shl 8 or Block[At + 2];
    Move(Block[At + 3], Page[I].Info[0], 4);
    Page[I].Extra := Block[At + 7];
    Result := I + 1;
  end;
end;

procedure TTarvikReader.DeletePage(Address, Count: LongInt);
var
  From, Status: Byte;
begin
  TarvikTurn.Acquire;
  try
    Select;
    Exchange(DeleteNumerousEvents(Address, Count));  { never repeated: it may have happened }
    GetDeleteNumerousEvents(@From, @Status);
    if Status <> 0 then raise ETarvikStatus.CreateCode('the reader refused the delete', Status);
  finally
    TarvikTurn.Release;
  end;
end;

procedure TTarvikReader.DownloadEvents(Address: LongInt; Handler: TTarvikEventHandler);
var
  Events: array[0..Page - 1] of TTarvikEvent;
  Count, I: LongInt;
begin
  CheckArgument('RequestNumerousEvents', 'address', Address);
  repeat
    Count := ReadPage(Address, Page, Events);
    for I := 0 to Count - 1 do
      if not Handler(Events[I]) then Exit;
    if Count > 0 then DeletePage(Address, Count);
  until Count = 0;
end;

procedure TTarvikReader.AddUser(Address, Code: LongInt; const Name: AnsiString; const Identifier: AnsiString);
var
  Block: array[0..15] of Byte;
  Empty: array[0..403] of Byte;
  Digits: AnsiString;
  From, Status: Byte;
  I: Integer;
begin
  CheckArgument('AddUser', 'address', Address);
  CheckArgument('AddUser', 'userCode', Code);
  if Length(Name) > 16 then raise EArgumentException.Create('a name has at most 16 characters');
  for I := 1 to Length(Name) do
    if (Ord(Name[I]) < $20) or (Ord(Name[I]) > $7E) then raise EArgumentException.Create('only ASCII can be sent');
  Digits := UpperCase(Identifier);
  if Length(Digits) <> 20 then raise EArgumentException.Create('the identifier is 20 hexadecimal digits');
  for I := 1 to 20 do
    if not (Digits[I] in ['0'..'9', 'A'..'F']) then raise EArgumentException.Create('the identifier is 20 hexadecimal digits');
  FillChar(Block, SizeOf(Block), Ord(' '));
  if Length(Name) > 0 then Move(Name[1], Block[0], Length(Name));
  FillChar(Empty, SizeOf(Empty), 0);
  TarvikTurn.Acquire;
  try
    Select;
    Exchange(tarvik.AddUser(Address, 0, Code, 0, 0, 0, 0, PByte(PAnsiChar(Digits)), @Block[0], @Empty[0], @Empty[0]));
    GetAddUser(@From, @Status);
    if Status <> 0 then raise ETarvikStatus.CreateCode('the reader refused the user', Status);
  finally
    TarvikTurn.Release;
  end;
end;

function TTarvikReader.ReadUser(Address, Code: LongInt; var Name, Identifier: AnsiString;
  var Attributes: array of Byte): Boolean;
var
  From, Status: Byte;
  Got: LongWord;
  A: array[0..3] of Byte;
  Field: array[0..19] of Byte;
  Block: array[0..15] of Byte;
  I: Integer;
begin
  CheckArgument('ReadDataUser', 'address', Address);
  CheckArgument('ReadDataUser', 'userCode', Code);
  TarvikTurn.Acquire;
  try
    Select;
    Exchange(ReadDataUser(Address, Code));
    GetReadDataUser(@From, @Status, @Got, @A[0], @A[1], @A[2], @A[3], @Field[0], @Block[0]);
  finally
    TarvikTurn.Release;
  end;
  Result := Status = 0;
  if Status = 1 then Exit;
  if Status <> 0 then raise ETarvikStatus.CreateCode('the reader refused the read', Status);
  SetLength(Name, 16);
  Move(Block[0], Name[1], 16);
  SetLength(Identifier, 20);
  for I := 0 to 19 do
    if Field[I] < 10 then Identifier[I + 1] := AnsiChar(Ord('0') + Field[I]) else Identifier[I + 1] := AnsiChar(Field[I]);
  for I := 0 to 3 do
    if I <= High(Attributes) then Attributes[I] := A[I];
end;

initialization
  TarvikTurn := TCriticalSection.Create;
finalization
  TarvikTurn.Free;
end.

{ The Pascal units against the reader emulator over TCP and a pty and the
  substitute SDK. Exit code 0 when all hold.
    binding_test PORT_A PORT_B PORT_LOSSY SERVER_PORT EMULATOR CHECKER WORK_DIR
  A: readers 1 and 2 with 3 events; B: reader 1 with 9 events; LOSSY: 600
  events, every fourth reply dropped. The program first listens on
  SERVER_PORT, where an emulated reader pushes an identification request
  that it answers. It starts emulators of its own (EMULATOR) for the faults
  of late, lost and corrupted replies and a reader slower than the
  time-out, and checks downloads with
  tests/tools/check_download.py (CHECKER), writing their lines in WORK_DIR. }
program binding_test;

{$IFDEF FPC}{$MODE DELPHI}{$ENDIF}

uses SysUtils, Classes, Process, tarvik, tarvikreader;

type
  TCounter = class
    Count, StopAfter: LongInt;
    Seen: TStringList;
    function Take(const Event: TTarvikEvent): Boolean;
  end;

  { Every event handed out, as a line of the emulator's --list-events. }
  TEventLines = class
    Lines: TStringList;
    constructor Create;
    destructor Destroy; override;
    function Take(const Event: TTarvikEvent): Boolean;
  end;

  { An emulator of the test's own: Where is what it printed after "tcp " or
    "serial ". }
  TEmulator = class
    Process: TProcess;
    Where: string;
    constructor Start(const Arguments: string);
    destructor Destroy; override;
    function Port: LongInt;
  end;

var
  Failures: Integer = 0;
  EmulatorPath, CheckerPath, WorkDir: string;

function TCounter.Take(const Event: TTarvikEvent): Boolean;
begin
  Inc(Count);
  if Seen <> nil then
    Seen.Add(Format('%d %d %d %d %d %d %d', [Event.EventType, Event.User, Event.Info[0], Event.Info[1],
      Event.Info[2], Event.Info[3], Event.Extra]));
  Result := (StopAfter = 0) or (Count < StopAfter);
end;

constructor TEventLines.Create;
begin
  inherited Create;
  Lines := TStringList.Create;
end;

destructor TEventLines.Destroy;
begin
  Lines.Free;
  inherited Destroy;
end;

function TEventLines.Take(const Event: TTarvikEvent): Boolean;
begin
  Lines.Add(Format('%d,%d,%d,%d,%d,%d,%d,%d', [Event.Address, Event.EventType, Event.User, Event.Info[0],
    Event.Info[1], Event.Info[2], Event.Info[3], Event.Extra]));
  Result := True;
end;

constructor TEmulator.Start(const Arguments: string);
var
  Words: TStringList;
  Line: string;
  C: AnsiChar;
  Deadline: QWord;
begin
  inherited Create;
  Process := TProcess.Create(nil);
  Process.Executable := EmulatorPath;
  Words := TStringList.Create;
  try
    Words.Delimiter := ' ';
    Words.StrictDelimiter := True;
    Words.DelimitedText := Arguments;
    Process.Parameters.AddStrings(Words);
  finally
    Words.Free;
  end;
  Process.Options := [poUsePipes, poStderrToOutPut];
  Process.Execute;
  Line := '';
  Deadline := GetTickCount64 + 5000;
  while GetTickCount64 < Deadline do
    if Process.Output.NumBytesAvailable > 0 then
    begin
      Process.Output.Read(C, 1);
      if C = #10 then Break;
      Line := Line + string(C);
    end
    else if not Process.Running then
      Break
    else
      Sleep(2);
  if (Pos('tcp ', Line) <> 1) and (Pos('serial ', Line) <> 1) then
    raise Exception.CreateFmt('the emulator (%s) did not start: %s', [Arguments, Line]);
  Where := Copy(Line, Pos(' ', Line) + 1, MaxInt);
end;

destructor TEmulator.Destroy;
begin
  if Process.Running then Process.Terminate(0);
  Process.WaitOnExit;
  Process.Free;
  inherited Destroy;
end;

function TEmulator.Port: LongInt;
begin
  Result := StrToInt(Copy(Where, LastDelimiter(':', Where) + 1, MaxInt));
end;

procedure Check(Ok: Boolean; const What: string);
begin
  if Ok then WriteLn('ok: ', What) else WriteLn('FAILED: ', What);
  if not Ok then Inc(Failures);
end;

{ The kind of a failure, -1 for an exception of another class. }
function KindOf(E: Exception): Integer;
begin
  if E is ETarvik then Result := Ord(ETarvik(E).Kind) else Result := -1;
end;

{ ---- failures the exchange tells apart ---- }

procedure RefusedConnection;
var
  Emulator: TEmulator;
  Port: LongInt;
  Reader: TTarvikReader;
  Text: string;
  Code: LongInt;
begin
  Emulator := TEmulator.Start('--tcp 0');
  Port := Emulator.Port;
  Emulator.Free;  { nothing listens on its port now }
  Text := '';
  Code := 0;
  try
    Reader := TTarvikReader.Tcp('127.0.0.1', Port, 2000);
    Reader.Free;
  except
    on E: ETarvik do
    begin
      Text := E.Message;
      Code := E.Code;
    end;
  end;
  Check((Code <> 0) and (Pos(Format('(error %d)', [Code]), Text) > 0) and (Pos('refused', LowerCase(Text)) > 0),
    'a refused connection names the system''s error and its words: ' + Text);
end;

procedure LateReplies;
type
  TLateCase = record
    Name, Faults, Second, Held: string;
  end;
const
  TimeoutMs = 200;
  { The second reply comes late: the second firmware request's. Second and
    Held: what that request and the log status request behind it get. A
    reply passed over must come apart from the one behind it, as on a line
    at 9600 baud: the library decodes two frames that come in one read as
    one. }
  Cases: array[0..2] of TLateCase = (
    (Name: 'a reply 1.5 time-outs late is taken while its time-out settles'; Faults: '--late-ms 300';
      Second: '2.15'; Held: '7'),
    (Name: 'a reply 2.5 time-outs late arrives after the next request and is passed over';
      Faults: '--late-ms 500 --pace-baud 9600'; Second: 'time-out'; Held: '7'),
    (Name: 'a reply 4 time-outs late arrives while the next request''s time-out settles, and the reply ' +
      'behind it is not taken'; Faults: '--late-ms 800 --pace-baud 9600'; Second: 'time-out'; Held: 'time-out'));
var
  I: Integer;
  Emulator: TEmulator;
  Reader: TTarvikReader;
  Second, Held: string;
begin
  for I := Low(Cases) to High(Cases) do
  begin
    Emulator := TEmulator.Start('--tcp 0 --events 7 --late-every 2 ' + Cases[I].Faults);
    Reader := TTarvikReader.Tcp('127.0.0.1', Emulator.Port);
    try
      Reader.ReplyTimeoutMs := TimeoutMs;
      Reader.Firmware(1);
      try
        Second := Reader.Firmware(1);
      except
        on ETarvikTimeout do Second := 'time-out';
        on E: ETarvik do Second := E.Message;
      end;
      try
        Held := IntToStr(Reader.EventsHeld(1));
      except
        on ETarvikTimeout do Held := 'time-out';
        on E: ETarvik do Held := E.Message;
      end;
      Check((Second = Cases[I].Second) and (Held = Cases[I].Held),
        Format('%s: %s, then %s', [Cases[I].Name, Second, Held]));
    finally
      Reader.Free;
      Emulator.Free;
    end;
  end;
end;

{ The reader's error reply to a firmware read fails it with the reader's
  error code, not retried; also when it comes 1.4 times the time-out late. }
procedure CheckRefusal(const Delay, What: string);
var
  Emulator: TEmulator;
  Reader: TTarvikReader;
  Kind, Code: LongInt;
begin
  Emulator := TEmulator.Start('--tcp 0 --unknown 40 --delay-ms ' + Delay);
  Reader := TTarvikReader.Tcp('127.0.0.1', Emulator.Port);
  Kind := -1;
  Code := -1;
  try
    Reader.ReplyTimeoutMs := 150;
    Reader.Retries := 2;
    try
      Reader.Firmware(1);
    except
      on E: Exception do
      begin
        Kind := KindOf(E);
        if E is ETarvik then Code := ETarvik(E).Code;
      end;
    end;
    Check((Kind = Ord(tfErrorReply)) and (Code = 1), What);
  finally
    Reader.Free;
    Emulator.Free;
  end;
end;

procedure FailureKinds;
var
  Emulator: TEmulator;
  Reader: TTarvikReader;
  Lines: TEventLines;
  Kind, Code, Count: LongInt;
begin
  CheckRefusal('0', 'the reader''s error reply fails with its error code');
  CheckRefusal('210', 'a late error reply is the request''s refusal');

  { every second reply lost: the first page comes, its delete's reply does not }
  Emulator := TEmulator.Start('--tcp 0 --events 300 --drop-every 2');
  Reader := TTarvikReader.Tcp('127.0.0.1', Emulator.Port);
  Lines := TEventLines.Create;
  Kind := -1;
  Count := -1;
  try
    Reader.ReplyTimeoutMs := 200;
    try
      Reader.DownloadEvents(1, Lines.Take);
    except
      on E: Exception do
      begin
        Kind := KindOf(E);
        if E is ETarvik then Count := ETarvik(E).Count;
      end;
    end;
    Check((Kind = Ord(tfDeleteUnconfirmed)) and (Count = 255) and (Lines.Lines.Count = 255),
      'a lost delete reply ends the download as "delete unconfirmed" with the page''s 255 events');
  finally
    Lines.Free;
    Reader.Free;
    Emulator.Free;
  end;
end;

procedure SerialReaders;
const
  Refused: array[0..3] of LongInt = (0, -1, 9601, 115201);
var
  Emulator: TEmulator;
  Reader, Second: TTarvikReader;
  I: Integer;
  Rejected, SecondRefused: Boolean;
  Text: string;
begin
  for I := Low(Refused) to High(Refused) do
  begin
    Rejected := False;
    try
      TTarvikReader.Serial('/dev/tarvik-no-such-port', Refused[I]).Free;
    except
      on EArgumentOutOfRangeException do Rejected := True;
    end;
    Check(Rejected, Format('a baud rate of %d is refused before the port is opened', [Refused[I]]));
  end;
  Text := '';
  try
    TTarvikReader.Serial('/dev/tarvik-no-such-port', 9600).Free;
  except
    on E: ETarvik do Text := E.Message;
  end;
  Check(Pos('No such file', Text) > 0, 'a port that cannot be opened says why: ' + Text);

  Emulator := TEmulator.Start('--pty --events 5');
  Reader := TTarvikReader.Serial(AnsiString(Emulator.Where), 57600);
  try
    Check(Reader.EventsHeld(1) = 5, 'a serial reader reads its reader');
    SecondRefused := False;
    try
      Second := TTarvikReader.Serial(AnsiString(Emulator.Where), 57600);
      Second.Free;
    except
      on E: ETarvik do SecondRefused := E.Kind = tfTransport;
    end;
    Check(SecondRefused, 'a second serial reader is refused while one is open');
  finally
    Reader.Free;
    Emulator.Free;
  end;
end;

{ ---- downloads with deletion that lose nothing ---- }

{ Writes to Path what a full download of an emulator with Events events
  must hand out. }
procedure ListEvents(Events: LongInt; const Path: string);
var
  Output: string;
  Status: Integer;
begin
  if (RunCommandIndir('', EmulatorPath, ['--events', IntToStr(Events), '--list-events'], Output, Status) <> 0) or
     (Status <> 0) then
    raise Exception.Create('the emulator did not list its events');
  with TStringList.Create do
    try
      Text := Output;
      SaveToFile(Path);
    finally
      Free;
    end;
end;

{ check_download.py on the lines Got: True when they hold. Output: its words. }
function CheckDownload(const Expected, Got: string; Admitted: LongInt; var Output: string): Boolean;
var
  Status: Integer;
begin
  RunCommandIndir('', 'python3', [CheckerPath, Expected, Got, '--admitted', IntToStr(Admitted)], Output, Status,
    [poStderrToOutPut]);
  Output := Trim(Output);
  Result := Status = 0;
end;

{ Every reply 1.4 times the time-out late, and no retries: each reply is taken
  while its request's time-out settles, deletes' replies included. }
procedure SlowReader;
const
  TimeoutMs = 150;
  Events = 600;
var
  Emulator: TEmulator;
  Reader: TTarvikReader;
  Lines: TEventLines;
  Expected, Got, Firmware, Failure, Output: string;
  Held: Boolean;
begin
  Expected := IncludeTrailingPathDelimiter(WorkDir) + 'pascal-slow-expected.csv';
  Got := IncludeTrailingPathDelimiter(WorkDir) + 'pascal-slow-got.csv';
  ListEvents(Events, Expected);
  Emulator := TEmulator.Start(Format('--tcp 0 --events %d --delay-ms %d', [Events, TimeoutMs * 7 div 5]));
  Reader := TTarvikReader.Tcp('127.0.0.1', Emulator.Port);
  Lines := TEventLines.Create;
  try
    Reader.ReplyTimeoutMs := TimeoutMs;
    Reader.Retries := 0;
    try
      Firmware := Reader.Firmware(1);
    except
      on E: ETarvik do Firmware := E.Message;
    end;
    Check(Firmware = '2.15', 'a reader slower than the time-out is served: firmware ' + Firmware);
    Failure := 'none';
    try
      Reader.DownloadEvents(1, Lines.Take);
    except
      on E: ETarvik do Failure := E.Message;
    end;
    Lines.Lines.SaveToFile(Got);
    Held := CheckDownload(Expected, Got, 0, Output);
    Check((Failure = 'none') and Held, Format('and downloads with deletion at its pace: %d lines, failure %s; %s',
      [Lines.Lines.Count, Failure, Output]));
  finally
    Lines.Free;
    Reader.Free;
    Emulator.Free;
  end;
end;

procedure Proofs;
type
  TProofCase = record
    Name, Transport, Faults: string;
  end;
const
  TimeoutMs = 200;
  Baud = 115200;
  Events = 3000;
  Runs = 40;
  Cases: array[0..6] of TProofCase = (
    (Name: 'every 5th reply 1.5 time-outs late'; Transport: 'tcp'; Faults: '--late-every 5 --late-ms 300'),
    (Name: 'every 4th reply a time-out late'; Transport: 'tcp'; Faults: '--late-every 4 --late-ms 200'),
    (Name: 'every 7th reply lost'; Transport: 'tcp'; Faults: '--drop-every 7'),
    (Name: 'every 6th reply corrupted'; Transport: 'tcp'; Faults: '--corrupt-every 6'),
    (Name: 'every 5th reply 1.5 time-outs late'; Transport: 'pty'; Faults: '--late-every 5 --late-ms 300'),
    (Name: 'every 7th reply lost'; Transport: 'pty'; Faults: '--drop-every 7'),
    (Name: 'every 6th reply corrupted'; Transport: 'pty'; Faults: '--corrupt-every 6'));
var
  I, Run, Admitted: Integer;
  Expected, Got, Output: string;
  Emulator: TEmulator;
  Reader: TTarvikReader;
  Lines: TEventLines;
  Emptied, Held: Boolean;
  Start: QWord;
begin
  Expected := IncludeTrailingPathDelimiter(WorkDir) + 'pascal-expected.csv';
  ListEvents(Events, Expected);
  for I := Low(Cases) to High(Cases) do
  begin
    Start := GetTickCount64;
    if Cases[I].Transport = 'tcp' then
      Emulator := TEmulator.Start(Format('--tcp 0 --events %d %s', [Events, Cases[I].Faults]))
    else
      Emulator := TEmulator.Start(Format('--pty --events %d %s', [Events, Cases[I].Faults]));
    if Cases[I].Transport = 'tcp' then
      Reader := TTarvikReader.Tcp('127.0.0.1', Emulator.Port)
    else
      Reader := TTarvikReader.Serial(AnsiString(Emulator.Where), Baud);
    Lines := TEventLines.Create;
    Admitted := 0;
    Emptied := False;
    try
      Reader.ReplyTimeoutMs := TimeoutMs;
      Reader.Retries := 3;
      Run := 0;
      while (Run < Runs) and not Emptied do
      begin
        Inc(Run);
        try
          Reader.DownloadEvents(1, Lines.Take);
          Emptied := True;
        except
          on E: ETarvik do
            if E.Kind = tfDeleteUnconfirmed then Inc(Admitted, E.Count);
        end;
      end;
      Got := IncludeTrailingPathDelimiter(WorkDir) + Format('pascal-got-%d.csv', [I]);
      Lines.Lines.SaveToFile(Got);
      Held := CheckDownload(Expected, Got, Admitted, Output);
      Check(Emptied and Held, Format('%s over %s: %d runs, %d lines, %d events of unconfirmed deletes, ' +
        '%.1f s; %s', [Cases[I].Name, Cases[I].Transport, Run, Lines.Lines.Count, Admitted,
        (GetTickCount64 - Start) / 1000, Output]));
    finally
      Lines.Free;
      Reader.Free;
      Emulator.Free;
    end;
  end;
end;

var
  A, B, Lossy: TTarvikReader;
  Counter: TCounter;
  Name, Identifier: AnsiString;
  Attributes: array[0..3] of Byte;
  Template: array[0..403] of Byte;
  Refused: Boolean;
  Round, I: Integer;
  Sample: array[0..4095] of AnsiChar;
  One, Two: array[0..403] of Byte;
  Samples: LongWord;
  Deadline: QWord;
  From: Byte;
  UserCode, FingerId, SampleNumber, Time: LongInt;
  Remote, RequestText: array[0..15] of AnsiChar;
  Pushed: array[0..403] of Byte;
  Answer: array[0..31] of Byte;
type
  TAttributeCase = record
    Values: array[0..3] of LongInt;
    Mode: LongInt;
  end;
const
  { each with one value out of its range }
  OutOfRange: array[0..3] of TAttributeCase = (
    (Values: (256, 0, 0, 0); Mode: 0),
    (Values: (0, 0, 0, -1); Mode: 0),
    (Values: (0, 0, 1000, 0); Mode: 0),
    (Values: (0, 0, 0, 0); Mode: 256));
begin
  EmulatorPath := ParamStr(5);
  CheckerPath := ParamStr(6);
  WorkDir := ParamStr(7);

  Check(StartServerListen(StrToInt(ParamStr(4))) = 1, 'the server listens');
  Deadline := GetTickCount64 + 10000;
  while (MatchReady <> 1) and (GetTickCount64 < Deadline) do Sleep(2);
  FillChar(Remote, SizeOf(Remote), 0);
  FillChar(RequestText, SizeOf(RequestText), 0);
  Check(GetMatchData(@From, @UserCode, @FingerId, @SampleNumber, @Time, @Remote[0], @Pushed[0],
        @RequestText[0]) = 1, 'an identification request arrived');
  FillChar(Answer, SizeOf(Answer), Ord(' '));
  Move(PAnsiChar('WELCOME PASCAL')^, Answer[0], 14);
  Check(SendMatchReply(From, @Answer[0], 0) = 1, 'and was answered');
  Sleep(200);
  StopServerListen;

  A := TTarvikReader.Tcp('127.0.0.1', StrToInt(ParamStr(1)));
  B := TTarvikReader.Tcp('127.0.0.1', StrToInt(ParamStr(2)));
  Check((A.EventsHeld(1) = 3) and (B.EventsHeld(1) = 9), 'each reader object talks to its own reader');
  Check(A.Firmware(1) = '2.15', 'the firmware version reads 2.15');
  A.AddUser(1, 4713, [1, 2, 128, 255], 'PASCAL', '0123456789abcdef0a1b');
  FillChar(Attributes, SizeOf(Attributes), 0);
  Check(A.ReadUser(1, 4713, Name, Identifier, Attributes) and (Name = 'PASCAL          ') and
        (Identifier = '0123456789ABCDEF0A1B') and (Attributes[0] = 1) and (Attributes[1] = 2) and
        (Attributes[2] = 128) and (Attributes[3] = 255),
        'a user added with its attributes and read back through var parameters');
  FillChar(Template, SizeOf(Template), 7);
  A.AddUser(1, 4714, [0, 0, 0, 0], 'FINGER', '00000000000000000000', 1, Template, Template);
  Check(A.ReadUser(1, 4714, Name, Identifier, Attributes), 'a user added with a finger''s templates');
  Refused := False;
  try
    A.AddUser(1, 70000, [0, 0, 0, 0], 'X');
  except
    on EArgumentOutOfRangeException do Refused := True;
  end;
  Check(Refused, 'a user code out of range is refused');
  for I := Low(OutOfRange) to High(OutOfRange) do
  begin
    Refused := False;
    try
      A.AddUser(1, 4715, OutOfRange[I].Values, 'X', '00000000000000000000', OutOfRange[I].Mode, [], []);
    except
      on EArgumentOutOfRangeException do Refused := True;
    end;
    Check(Refused, Format('attributes %d %d %d %d in record mode %d are refused', [OutOfRange[I].Values[0],
      OutOfRange[I].Values[1], OutOfRange[I].Values[2], OutOfRange[I].Values[3], OutOfRange[I].Mode]));
  end;
  Refused := False;
  try
    A.AddUser(1, 4715, [0, 0, 0], 'X');
  except
    on EArgumentException do Refused := True;
  end;
  Check(Refused, 'a user takes four attribute bytes, not three');
  Refused := False;
  try
    CheckArgument('ActiveBuzzerWithAmount', 'amount', 1000);
  except
    on EArgumentOutOfRangeException do Refused := True;
  end;
  Check(Refused, 'the ranges come from the export table');
  A.Free;
  B.Free;

  Lossy := TTarvikReader.Tcp('127.0.0.1', StrToInt(ParamStr(3)));
  Lossy.ReplyTimeoutMs := 300;
  Lossy.Retries := 3;
  Counter := TCounter.Create;
  Counter.StopAfter := 10;
  Lossy.DownloadEvents(1, Counter.Take);  { stops early: nothing deleted }
  Counter.StopAfter := 0;
  Counter.Seen := TStringList.Create;
  Counter.Seen.Sorted := True;
  Counter.Seen.Duplicates := dupIgnore;
  for Round := 1 to 20 do
    try
      Lossy.DownloadEvents(1, Counter.Take);
      Break;
    except
      on E: ETarvik do
        if not (E.Kind in [tfDeleteUnconfirmed, tfTimeout]) then raise;  { a reply was lost: download again }
    end;
  Check((Counter.Seen.Count = 600) and (Lossy.EventsHeld(1) = 0), 'no event lost to lost replies or an early stop');
  Lossy.Free;

  RefusedConnection;
  LateReplies;
  FailureKinds;
  SerialReaders;
  SlowReader;
  Proofs;

  FillChar(Sample, SizeOf(Sample), 0);
  ClearLoadedFingKeyDataBase;
  Check(RegisterUserInHamsterFingkey(1003, @Sample[0], @One[0], @Two[0]) = 1, 'a finger enrolled');
  Check((GetDataCountFromIndexSearchDB(@Samples) = 1) and (Samples > 0), 'its samples are in the database');
  if Failures = 0 then Halt(0) else Halt(1);
end.

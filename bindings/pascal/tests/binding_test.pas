{ The Pascal units against the reader emulator over TCP and the substitute
  SDK. Exit code 0 when all hold.
    binding_test PORT_A PORT_B PORT_LOSSY SERVER_PORT
  A: readers 1 and 2 with 3 events; B: reader 1 with 9 events; LOSSY: 600
  events, every fourth reply dropped. The program first listens on
  SERVER_PORT, where an emulated reader pushes an identification request
  that it answers. }
program binding_test;

{$IFDEF FPC}{$MODE DELPHI}{$ENDIF}

uses SysUtils, Classes, tarvik, tarvikreader;

type
  TCounter = class
    Count, StopAfter: LongInt;
    Seen: TStringList;
    function Take(const Event: TTarvikEvent): Boolean;
  end;

var
  Failures: Integer = 0;

function TCounter.Take(const Event: TTarvikEvent): Boolean;
begin
  Inc(Count);
  if Seen <> nil then
    Seen.Add(Format('%d %d %d %d %d %d %d', [Event.EventType, Event.User, Event.Info[0], Event.Info[1],
      Event.Info[2], Event.Info[3], Event.Extra]));
  Result := (StopAfter = 0) or (Count < StopAfter);
end;

procedure Check(Ok: Boolean; const What: string);
begin
  if Ok then WriteLn('ok: ', What) else WriteLn('FAILED: ', What);
  if not Ok then Inc(Failures);
end;

var
  A, B, Lossy: TTarvikReader;
  Counter: TCounter;
  Name, Identifier: AnsiString;
  Attributes: array[0..3] of Byte;
  Refused: Boolean;
  Round: Integer;
  Sample: array[0..4095] of AnsiChar;
  One, Two: array[0..403] of Byte;
  Samples: LongWord;
  Deadline: QWord;
  From: Byte;
  UserCode, FingerId, SampleNumber, Time: LongInt;
  Remote, RequestText: array[0..15] of AnsiChar;
  Template: array[0..403] of Byte;
  Answer: array[0..31] of Byte;
begin
  Check(StartServerListen(StrToInt(ParamStr(4))) = 1, 'the server listens');
  Deadline := GetTickCount64 + 10000;
  while (MatchReady <> 1) and (GetTickCount64 < Deadline) do Sleep(2);
  FillChar(Remote, SizeOf(Remote), 0);
  FillChar(RequestText, SizeOf(RequestText), 0);
  Check(GetMatchData(@From, @UserCode, @FingerId, @SampleNumber, @Time, @Remote[0], @Template[0],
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
  A.AddUser(1, 4713, 'PASCAL', '0123456789abcdef0a1b');
  Check(A.ReadUser(1, 4713, Name, Identifier, Attributes) and (Name = 'PASCAL          ') and
        (Identifier = '0123456789ABCDEF0A1B'), 'a user added and read back through var parameters');
  Refused := False;
  try
    A.AddUser(1, 70000, 'X');
  except
    on EArgumentOutOfRangeException do Refused := True;
  end;
  Check(Refused, 'a user code out of range is refused');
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
      on ETarvikTimeout do ;  { a delete's reply was lost: download again }
    end;
  Check((Counter.Seen.Count = 600) and (Lossy.EventsHeld(1) = 0), 'no event lost to lost replies or an early stop');
  Lossy.Free;

  FillChar(Sample, SizeOf(Sample), 0);
  ClearLoadedFingKeyDataBase;
  Check(RegisterUserInHamsterFingkey(1003, @Sample[0], @One[0], @Two[0]) = 1, 'a finger enrolled');
  Check((GetDataCountFromIndexSearchDB(@Samples) = 1) and (Samples > 0), 'its samples are in the database');
  if Failures = 0 then Halt(0) else Halt(1);
end.

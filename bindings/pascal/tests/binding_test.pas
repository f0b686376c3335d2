{ The Pascal unit against the reader emulator over TCP: connect, read the
  events, add a user. Exit code 0 when all hold.
    binding_test PORT }
program binding_test;

{$IFDEF FPC}{$MODE DELPHI}{$ENDIF}

uses SysUtils, tarvik;

var
  Failures: Integer = 0;

procedure Check(Ok: Boolean; const What: string);
begin
  if Ok then WriteLn('ok: ', What) else WriteLn('FAILED: ', What);
  if not Ok then Inc(Failures);
end;

function Exchange(Sent: LongInt): LongInt;
var
  Deadline: TDateTime;
begin
  Deadline := Now + 2 / SecsPerDay;
  repeat
    Result := BlockAvail;
  until (Result <> -3) or (Now > Deadline);
  if Sent <= 0 then Result := -100;
end;

var
  Port: LongInt;
  Deadline: TDateTime;
  Address: Byte;
  Status: Byte;
  Block: array[0..2047] of Byte;
  Name: array[0..15] of AnsiChar;
  Empty: array[0..403] of Byte;
  Identifier: AnsiString;
begin
  Port := StrToInt(ParamStr(1));
  CommunicationSetType(1);
  Check(SocketClientConnect('127.0.0.1', Port, 0) = 1, 'connect started');
  Deadline := Now + 3 / SecsPerDay;
  while (ClientConnectionStatus(0) <> 1) and (Now < Deadline) do Sleep(1);
  Check(ClientConnectionStatus(0) = 1, 'connected');
  SetActiveClientConnection(0);

  Check(Exchange(RequestNumerousEvents(1, 255)) >= 0, 'events requested');
  Check(GetRequestNumerousEvents(@Address, @Block[0]) = 3, 'three events read');

  FillChar(Name, SizeOf(Name), Ord(' '));
  Move(PAnsiChar('PASCAL')^, Name, 6);
  FillChar(Empty, SizeOf(Empty), 0);
  Identifier := StringOfChar('0', 20);
  Check(Exchange(AddUser(1, 0, 4713, 0, 0, 0, 0, PByte(PAnsiChar(Identifier)), @Name[0], @Empty[0], @Empty[0])) >= 0,
        'user sent');
  GetAddUser(nil, @Status);
  Check(Status = 0, 'user added');
  SocketClientDisconnect(0);
  if Failures = 0 then Halt(0) else Halt(1);
end.

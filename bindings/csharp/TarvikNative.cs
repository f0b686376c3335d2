// Generated from src/interface/export_table.inc: every export of Tarvik as a
// P/Invoke declaration. "tarvik" resolves to Tarvik.dll on Windows and to
// libtarvik.so on Linux (Mono and .NET add the prefix and suffix; where only
// the versioned libtarvik.so.0 is installed, map it in the assembly's
// .config: <dllmap dll="tarvik" target="libtarvik.so.0"/>).
using System;
using System.Runtime.InteropServices;

namespace Tarvik
{
    public static class Native
    {
        public const string Library = "tarvik";
        public const string Version = "0.1.0";

        [DllImport(Library, CallingConvention = CallingConvention.Winapi, CharSet = CharSet.Ansi)]
        public static extern int CommunicationSetType(int @type);

        [DllImport(Library, CallingConvention = CallingConvention.Winapi, CharSet = CharSet.Ansi)]
        public static extern IntPtr GetListPorts();

        [DllImport(Library, CallingConvention = CallingConvention.Winapi, CharSet = CharSet.Ansi)]
        public static extern int GetNumPorts();

        [DllImport(Library, CallingConvention = CallingConvention.Winapi, CharSet = CharSet.Ansi)]
        public static extern int OpenPort(string @port, int @baud);

        [DllImport(Library, CallingConvention = CallingConvention.Winapi, CharSet = CharSet.Ansi)]
        public static extern int ClosePort();

        [DllImport(Library, CallingConvention = CallingConvention.Winapi, CharSet = CharSet.Ansi)]
        public static extern int SetActiveClientConnection(int @index);

        [DllImport(Library, CallingConvention = CallingConvention.Winapi, CharSet = CharSet.Ansi)]
        public static extern int SocketClientConnect(string @host, int @port, int @index);

        [DllImport(Library, CallingConvention = CallingConvention.Winapi, CharSet = CharSet.Ansi)]
        public static extern int ClientConnectionStatus(int @index);

        [DllImport(Library, CallingConvention = CallingConvention.Winapi, CharSet = CharSet.Ansi)]
        public static extern int GetLastErrorCode(int @index);

        [DllImport(Library, CallingConvention = CallingConvention.Winapi, CharSet = CharSet.Ansi)]
        public static extern int SocketClientDisconnect(int @index);

        [DllImport(Library, CallingConvention = CallingConvention.Winapi, CharSet = CharSet.Ansi)]
        public static extern int BioPing(int @value);

        [DllImport(Library, CallingConvention = CallingConvention.Winapi, CharSet = CharSet.Ansi)]
        public static extern IntPtr BioPingReply(int @value);

        [DllImport(Library, CallingConvention = CallingConvention.Winapi, CharSet = CharSet.Ansi)]
        public static extern IntPtr GetTransBf();

        [DllImport(Library, CallingConvention = CallingConvention.Winapi, CharSet = CharSet.Ansi)]
        public static extern IntPtr GetRecvBf();

        [DllImport(Library, CallingConvention = CallingConvention.Winapi, CharSet = CharSet.Ansi)]
        public static extern int GetRcvCheck();

        [DllImport(Library, CallingConvention = CallingConvention.Winapi, CharSet = CharSet.Ansi)]
        public static extern int GetTransCheck();

        [DllImport(Library, CallingConvention = CallingConvention.Winapi, CharSet = CharSet.Ansi)]
        public static extern int GetCalcCheck();

        [DllImport(Library, CallingConvention = CallingConvention.Winapi, CharSet = CharSet.Ansi)]
        public static extern int BlockAvail();

        [DllImport(Library, CallingConvention = CallingConvention.Winapi, CharSet = CharSet.Ansi)]
        public static extern int RequestEvent(int @address);

        [DllImport(Library, CallingConvention = CallingConvention.Winapi, CharSet = CharSet.Ansi)]
        public static extern int RequestMobileEvent(int @address);

        [DllImport(Library, CallingConvention = CallingConvention.Winapi, CharSet = CharSet.Ansi)]
        public static extern int RequestMobileSchoolEvent(int @address);

        [DllImport(Library, CallingConvention = CallingConvention.Winapi, CharSet = CharSet.Ansi)]
        public static extern int DeleteLastEvent(int @address);

        [DllImport(Library, CallingConvention = CallingConvention.Winapi, CharSet = CharSet.Ansi)]
        public static extern int DeleteLastMobileEvent(int @address);

        [DllImport(Library, CallingConvention = CallingConvention.Winapi, CharSet = CharSet.Ansi)]
        public static extern int DeleteAllEvents(int @address);

        [DllImport(Library, CallingConvention = CallingConvention.Winapi, CharSet = CharSet.Ansi)]
        public static extern int DeleteAllMobileEvents(int @address);

        [DllImport(Library, CallingConvention = CallingConvention.Winapi, CharSet = CharSet.Ansi)]
        public static extern int RequestReaderStatus(int @address);

        [DllImport(Library, CallingConvention = CallingConvention.Winapi, CharSet = CharSet.Ansi)]
        public static extern int RequestLogStatus(int @address);

        [DllImport(Library, CallingConvention = CallingConvention.Winapi, CharSet = CharSet.Ansi)]
        public static extern int RequestNumerousEvents(int @address, int @count);

        [DllImport(Library, CallingConvention = CallingConvention.Winapi, CharSet = CharSet.Ansi)]
        public static extern int DeleteNumerousEvents(int @address, int @count);

        [DllImport(Library, CallingConvention = CallingConvention.Winapi, CharSet = CharSet.Ansi)]
        public static extern int ReadEventLogMem(int @address, int @position);

        [DllImport(Library, CallingConvention = CallingConvention.Winapi, CharSet = CharSet.Ansi)]
        public static extern int ReadBackupEventLog(int @address);

        [DllImport(Library, CallingConvention = CallingConvention.Winapi, CharSet = CharSet.Ansi)]
        public static extern int DeleteLastBackupEvent(int @address);

        [DllImport(Library, CallingConvention = CallingConvention.Winapi, CharSet = CharSet.Ansi)]
        public static extern int ResetBackupMemPointer(int @address);

        [DllImport(Library, CallingConvention = CallingConvention.Winapi, CharSet = CharSet.Ansi)]
        public static extern int ReadBackupLogMem(int @address, int @position);

        [DllImport(Library, CallingConvention = CallingConvention.Winapi, CharSet = CharSet.Ansi)]
        public static extern int RestoreBackupPointer(int @address);

        [DllImport(Library, CallingConvention = CallingConvention.Winapi, CharSet = CharSet.Ansi)]
        public static extern int ResetStatistic(int @address);

        [DllImport(Library, CallingConvention = CallingConvention.Winapi, CharSet = CharSet.Ansi)]
        public static extern int LockReader(int @address);

        [DllImport(Library, CallingConvention = CallingConvention.Winapi, CharSet = CharSet.Ansi)]
        public static extern int UnLockReader(int @address);

        [DllImport(Library, CallingConvention = CallingConvention.Winapi, CharSet = CharSet.Ansi)]
        public static extern int FreeReader(int @address);

        [DllImport(Library, CallingConvention = CallingConvention.Winapi, CharSet = CharSet.Ansi)]
        public static extern int SetDateTime(int @address, int @time1, int @time2, int @time3, int @time4, int @time5, int @time6);

        [DllImport(Library, CallingConvention = CallingConvention.Winapi, CharSet = CharSet.Ansi)]
        public static extern int SetRelayTime(int @address, int @time);

        [DllImport(Library, CallingConvention = CallingConvention.Winapi, CharSet = CharSet.Ansi)]
        public static extern int SetOperationMode(int @address, int @mode);

        [DllImport(Library, CallingConvention = CallingConvention.Winapi, CharSet = CharSet.Ansi)]
        public static extern int SetBanner(int @address, byte[] @banner64);

        [DllImport(Library, CallingConvention = CallingConvention.Winapi, CharSet = CharSet.Ansi)]
        public static extern int OnOffBanner(int @address, int @onOff);

        [DllImport(Library, CallingConvention = CallingConvention.Winapi, CharSet = CharSet.Ansi)]
        public static extern int RequestFirmwareVersion(int @address);

        [DllImport(Library, CallingConvention = CallingConvention.Winapi, CharSet = CharSet.Ansi)]
        public static extern int ActiveFirstRelay(int @address);

        [DllImport(Library, CallingConvention = CallingConvention.Winapi, CharSet = CharSet.Ansi)]
        public static extern int ActiveFirstRelayWithTimer(int @address, int @time);

        [DllImport(Library, CallingConvention = CallingConvention.Winapi, CharSet = CharSet.Ansi)]
        public static extern int ActiveBuzzerWithAmount(int @address, int @amount);

        [DllImport(Library, CallingConvention = CallingConvention.Winapi, CharSet = CharSet.Ansi)]
        public static extern int ActiveSecondRelay(int @address);

        [DllImport(Library, CallingConvention = CallingConvention.Winapi, CharSet = CharSet.Ansi)]
        public static extern int ActiveSecondRelayCapacitive(int @address, int @value);

        [DllImport(Library, CallingConvention = CallingConvention.Winapi, CharSet = CharSet.Ansi)]
        public static extern int ActiveSecondRelayWithTimer(int @address, int @time);

        [DllImport(Library, CallingConvention = CallingConvention.Winapi, CharSet = CharSet.Ansi)]
        public static extern int SetDateTimeBroadcast(int @time1, int @time2, int @time3, int @time4, int @time5, int @time6);

        [DllImport(Library, CallingConvention = CallingConvention.Winapi, CharSet = CharSet.Ansi)]
        public static extern int EquipmentReboot(int @address);

        [DllImport(Library, CallingConvention = CallingConvention.Winapi, CharSet = CharSet.Ansi)]
        public static extern int DeleteCode(int @address, int @userCode);

        [DllImport(Library, CallingConvention = CallingConvention.Winapi, CharSet = CharSet.Ansi)]
        public static extern int DelFile(int @address);

        [DllImport(Library, CallingConvention = CallingConvention.Winapi, CharSet = CharSet.Ansi)]
        public static extern int RequestPattern(int @address, int @userCode);

        [DllImport(Library, CallingConvention = CallingConvention.Winapi, CharSet = CharSet.Ansi)]
        public static extern int RequestPatternCapacitive(int @address, int @userCode);

        [DllImport(Library, CallingConvention = CallingConvention.Winapi, CharSet = CharSet.Ansi)]
        public static extern int RequestPattern3040(int @address, int @userCode);

        [DllImport(Library, CallingConvention = CallingConvention.Winapi, CharSet = CharSet.Ansi)]
        public static extern int RecordPattern(int @address, int @userCode, byte[] @template1, byte[] @template2);

        [DllImport(Library, CallingConvention = CallingConvention.Winapi, CharSet = CharSet.Ansi)]
        public static extern int RecordPatternCapacitive(int @address, int @userCode, byte[] @userBlock16, int @value1, int @attribute1, int @attribute2, int @attribute3, int @attribute4, byte[] @block28, int @value2, int @patternLength, byte[] @pattern);

        [DllImport(Library, CallingConvention = CallingConvention.Winapi, CharSet = CharSet.Ansi)]
        public static extern int RequestSpecificData(int @address, int @userCode);

        [DllImport(Library, CallingConvention = CallingConvention.Winapi, CharSet = CharSet.Ansi)]
        public static extern int RequestUserSuperior(int @address, int @userCode);

        [DllImport(Library, CallingConvention = CallingConvention.Winapi, CharSet = CharSet.Ansi)]
        public static extern int ChangeSpecificData(int @address, int @userCode, byte[] @userBlock16, int @value1, int @attribute1, int @attribute2, int @attribute3, int @attribute4, byte[] @block28, int @value2);

        [DllImport(Library, CallingConvention = CallingConvention.Winapi, CharSet = CharSet.Ansi)]
        public static extern int ChangeUserStatus(int @address, int @userCode, int @status);

        [DllImport(Library, CallingConvention = CallingConvention.Winapi, CharSet = CharSet.Ansi)]
        public static extern int TemplateCapture(int @address, int @selector);

        [DllImport(Library, CallingConvention = CallingConvention.Winapi, CharSet = CharSet.Ansi)]
        public static extern int AddUser(int @address, int @recordMode, int @userCode, int @attribute1, int @attribute2, int @attribute3, int @attribute4, byte[] @identifier20, byte[] @userBlock16, byte[] @template1, byte[] @template2);

        [DllImport(Library, CallingConvention = CallingConvention.Winapi, CharSet = CharSet.Ansi)]
        public static extern int DeleteUser(int @address, int @selector, int @userCode);

        [DllImport(Library, CallingConvention = CallingConvention.Winapi, CharSet = CharSet.Ansi)]
        public static extern int ReadDataUser(int @address, int @userCode);

        [DllImport(Library, CallingConvention = CallingConvention.Winapi, CharSet = CharSet.Ansi)]
        public static extern int ChangeDataUser(int @address, int @userCode, int @attribute1, int @attribute2, int @attribute3, int @attribute4, byte[] @identifier20, byte[] @userBlock16);

        [DllImport(Library, CallingConvention = CallingConvention.Winapi, CharSet = CharSet.Ansi)]
        public static extern int AddUser3040(int @address, int @recordMode, int @userCode, int @attribute1, int @attribute2, int @attribute3, int @attribute4, byte[] @identifier20, byte[] @userBlock16, byte[] @template1, byte[] @template2);

        [DllImport(Library, CallingConvention = CallingConvention.Winapi, CharSet = CharSet.Ansi)]
        public static extern int SetNewMobileAddress(int @address, int @newAddress);

        [DllImport(Library, CallingConvention = CallingConvention.Winapi, CharSet = CharSet.Ansi)]
        public static extern int SetBroadcastAddress(int @address, int @broadcastAddress);

        [DllImport(Library, CallingConvention = CallingConvention.Winapi, CharSet = CharSet.Ansi)]
        public static extern int SetWiegandFormat(int @address, int @format1, int @format2, int @format3, int @format4, int @format5);

        [DllImport(Library, CallingConvention = CallingConvention.Winapi, CharSet = CharSet.Ansi)]
        public static extern int RequestReaderParameters(int @address);

        [DllImport(Library, CallingConvention = CallingConvention.Winapi, CharSet = CharSet.Ansi)]
        public static extern int SetReaderConfig(int @address, int @config0, int @config1, int @config2, int @config3, int @config4, int @config5, int @config6, int @config7, int @config8, int @config9, int @config10, int @config11, int @config12, int @config13, int @config14, int @config15, int @config16, int @config17, int @config18, int @config19, int @config20, int @config21, int @config22, int @config23, int @config24, int @config25);

        [DllImport(Library, CallingConvention = CallingConvention.Winapi, CharSet = CharSet.Ansi)]
        public static extern int RequestReaderConfig(int @address);

        [DllImport(Library, CallingConvention = CallingConvention.Winapi, CharSet = CharSet.Ansi)]
        public static extern int SetMobileConfig(int @address, int @config1, int @config2, int @config3, int @config4, int @config5, int @config6, int @config7);

        [DllImport(Library, CallingConvention = CallingConvention.Winapi, CharSet = CharSet.Ansi)]
        public static extern int RequestMobileConfig(int @address);

        [DllImport(Library, CallingConvention = CallingConvention.Winapi, CharSet = CharSet.Ansi)]
        public static extern int SetSmartCardPIN(int @value, int @pin1, int @pin2, int @pin3, int @pin4, int @pin5, int @pin6);

        [DllImport(Library, CallingConvention = CallingConvention.Winapi, CharSet = CharSet.Ansi)]
        public static extern int SetSmartCardReaderKey(byte[] @firstKey6, int @byte1, int @byte2, int @byte3, int @byte4, byte[] @secondKey6);

        [DllImport(Library, CallingConvention = CallingConvention.Winapi, CharSet = CharSet.Ansi)]
        public static extern int SendMessageToDisplay(int @address, byte[] @text32, int @finalByte);

        [DllImport(Library, CallingConvention = CallingConvention.Winapi, CharSet = CharSet.Ansi)]
        public static extern int SendMessageRegister(int @address, byte[] @text32);

        [DllImport(Library, CallingConvention = CallingConvention.Winapi, CharSet = CharSet.Ansi)]
        public static extern int SetReaderParameter(int @address, int @parameter, int @value);

        [DllImport(Library, CallingConvention = CallingConvention.Winapi, CharSet = CharSet.Ansi)]
        public static extern int RequestReaderParameter(int @address, int @parameter);

        [DllImport(Library, CallingConvention = CallingConvention.Winapi, CharSet = CharSet.Ansi)]
        public static extern int ProgFlashMemParameters(int @address);

        [DllImport(Library, CallingConvention = CallingConvention.Winapi, CharSet = CharSet.Ansi)]
        public static extern int SetToleranceTime(int @address, int @time);

        [DllImport(Library, CallingConvention = CallingConvention.Winapi, CharSet = CharSet.Ansi)]
        public static extern int SetTimeTable(int @address, int @tableNumber, byte[] @timeTable84);

        [DllImport(Library, CallingConvention = CallingConvention.Winapi, CharSet = CharSet.Ansi)]
        public static extern int SetSirenTable(int @address, byte[] @sirenTable1100);

        [DllImport(Library, CallingConvention = CallingConvention.Winapi, CharSet = CharSet.Ansi)]
        public static extern int SetHolidaysTable(int @address, byte[] @holidays100);

        [DllImport(Library, CallingConvention = CallingConvention.Winapi, CharSet = CharSet.Ansi)]
        public static extern int SetDaylightsSavingsSchedule(int @address, int @schedule1, int @schedule2, int @schedule3, int @schedule4);

        [DllImport(Library, CallingConvention = CallingConvention.Winapi, CharSet = CharSet.Ansi)]
        public static extern int SetMessages(int @address, int @messageNumber, byte[] @text32);

        [DllImport(Library, CallingConvention = CallingConvention.Winapi, CharSet = CharSet.Ansi)]
        public static extern int DeleteIndexMemData(int @address, int @value);

        [DllImport(Library, CallingConvention = CallingConvention.Winapi, CharSet = CharSet.Ansi)]
        public static extern int SynchronizeIndex(int @address);

        [DllImport(Library, CallingConvention = CallingConvention.Winapi, CharSet = CharSet.Ansi)]
        public static extern int DeleteCard(int @address, int @cardNumber);

        [DllImport(Library, CallingConvention = CallingConvention.Winapi, CharSet = CharSet.Ansi)]
        public static extern int AddCard(int @address, int @cardNumber, int @kind);

        [DllImport(Library, CallingConvention = CallingConvention.Winapi, CharSet = CharSet.Ansi)]
        public static extern int AddContingency(int @address, int @cardNumber, int @kind);

        [DllImport(Library, CallingConvention = CallingConvention.Winapi, CharSet = CharSet.Ansi)]
        public static extern int DeleteContingency(int @address, int @cardNumber);

        [DllImport(Library, CallingConvention = CallingConvention.Winapi, CharSet = CharSet.Ansi)]
        public static extern int AddContingencyBroadcast(int @cardNumber, int @kind);

        [DllImport(Library, CallingConvention = CallingConvention.Winapi, CharSet = CharSet.Ansi)]
        public static extern int DeleteContingencyBroadcast(int @cardNumber);

        [DllImport(Library, CallingConvention = CallingConvention.Winapi, CharSet = CharSet.Ansi)]
        public static extern int StartBioRegCadUser(int @userCode, byte[] @userBlock16, int @value1, int @attribute1, int @attribute2, int @attribute3, int @attribute4, int @value2);

        [DllImport(Library, CallingConvention = CallingConvention.Winapi, CharSet = CharSet.Ansi)]
        public static extern int VerifyBioRegStatus();

        [DllImport(Library, CallingConvention = CallingConvention.Winapi, CharSet = CharSet.Ansi)]
        public static extern int RecordSmartCard(int @value1, int @value2, byte[] @userBlock16, int @value3, int @attribute1, int @attribute2, int @attribute3, int @attribute4, int @dataLength, byte[] @data);

        [DllImport(Library, CallingConvention = CallingConvention.Winapi, CharSet = CharSet.Ansi)]
        public static extern int VerifyRecordSmartCard();

        [DllImport(Library, CallingConvention = CallingConvention.Winapi, CharSet = CharSet.Ansi)]
        public static extern int DeleteSmartCard();

        [DllImport(Library, CallingConvention = CallingConvention.Winapi, CharSet = CharSet.Ansi)]
        public static extern int VerifyDeleteSmartCard();

        [DllImport(Library, CallingConvention = CallingConvention.Winapi, CharSet = CharSet.Ansi)]
        public static extern int ReadSmardCard();

        [DllImport(Library, CallingConvention = CallingConvention.Winapi, CharSet = CharSet.Ansi)]
        public static extern int VerifyReadSmardCard();

        [DllImport(Library, CallingConvention = CallingConvention.Winapi, CharSet = CharSet.Ansi)]
        public static extern int ReadSmartCardNumber();

        [DllImport(Library, CallingConvention = CallingConvention.Winapi, CharSet = CharSet.Ansi)]
        public static extern int RecordMobileUser(int @address, int @userCode, int @secondByte, byte[] @block6, byte[] @template1, byte[] @template2);

        [DllImport(Library, CallingConvention = CallingConvention.Winapi, CharSet = CharSet.Ansi)]
        public static extern int DeleteMobileUser(int @address, int @userCode, int @secondByte, byte[] @block6);

        [DllImport(Library, CallingConvention = CallingConvention.Winapi, CharSet = CharSet.Ansi)]
        public static extern int DeleteAllMobileUsers(int @address);

        [DllImport(Library, CallingConvention = CallingConvention.Winapi, CharSet = CharSet.Ansi)]
        public static extern int RequestMobileImage(int @address);

        [DllImport(Library, CallingConvention = CallingConvention.Winapi, CharSet = CharSet.Ansi)]
        public static extern int DeleteMobileImage(int @address);

        [DllImport(Library, CallingConvention = CallingConvention.Winapi, CharSet = CharSet.Ansi)]
        public static extern int DeleteAllMobileImages(int @address);

        [DllImport(Library, CallingConvention = CallingConvention.Winapi, CharSet = CharSet.Ansi)]
        public static extern int GetDeleteLastEvent(byte[] @address, byte[] @status);

        [DllImport(Library, CallingConvention = CallingConvention.Winapi, CharSet = CharSet.Ansi)]
        public static extern int GetDeleteLastMobileEvent(byte[] @address, byte[] @status);

        [DllImport(Library, CallingConvention = CallingConvention.Winapi, CharSet = CharSet.Ansi)]
        public static extern int GetDeleteAllEvents(byte[] @address, byte[] @status);

        [DllImport(Library, CallingConvention = CallingConvention.Winapi, CharSet = CharSet.Ansi)]
        public static extern int GetDeleteAllMobileEvents(byte[] @address, byte[] @status);

        [DllImport(Library, CallingConvention = CallingConvention.Winapi, CharSet = CharSet.Ansi)]
        public static extern int GetSetNewMobileAddress(byte[] @address, byte[] @status);

        [DllImport(Library, CallingConvention = CallingConvention.Winapi, CharSet = CharSet.Ansi)]
        public static extern int GetSetBroadcastAddress(byte[] @address, byte[] @status);

        [DllImport(Library, CallingConvention = CallingConvention.Winapi, CharSet = CharSet.Ansi)]
        public static extern int GetDeleteMobileImage(byte[] @address, byte[] @status);

        [DllImport(Library, CallingConvention = CallingConvention.Winapi, CharSet = CharSet.Ansi)]
        public static extern int GetDeleteAllMobileImages(byte[] @address, byte[] @status);

        [DllImport(Library, CallingConvention = CallingConvention.Winapi, CharSet = CharSet.Ansi)]
        public static extern int GetDeleteNumerousEvents(byte[] @address, byte[] @status);

        [DllImport(Library, CallingConvention = CallingConvention.Winapi, CharSet = CharSet.Ansi)]
        public static extern int GetDeleteLastBackupEvent(byte[] @address, byte[] @status);

        [DllImport(Library, CallingConvention = CallingConvention.Winapi, CharSet = CharSet.Ansi)]
        public static extern int GetResetBackupMemPointer(byte[] @address, byte[] @status);

        [DllImport(Library, CallingConvention = CallingConvention.Winapi, CharSet = CharSet.Ansi)]
        public static extern int GetRestoreBackupPointer(byte[] @address, byte[] @status);

        [DllImport(Library, CallingConvention = CallingConvention.Winapi, CharSet = CharSet.Ansi)]
        public static extern int GetDeleteCode(byte[] @address, byte[] @status);

        [DllImport(Library, CallingConvention = CallingConvention.Winapi, CharSet = CharSet.Ansi)]
        public static extern int GetDeleteMobileUser(byte[] @address, byte[] @status);

        [DllImport(Library, CallingConvention = CallingConvention.Winapi, CharSet = CharSet.Ansi)]
        public static extern int GetDelFile(byte[] @address, byte[] @status);

        [DllImport(Library, CallingConvention = CallingConvention.Winapi, CharSet = CharSet.Ansi)]
        public static extern int GetDeleteAllMobileUsers(byte[] @address, byte[] @status);

        [DllImport(Library, CallingConvention = CallingConvention.Winapi, CharSet = CharSet.Ansi)]
        public static extern int GetRecordPattern(byte[] @address, byte[] @status);

        [DllImport(Library, CallingConvention = CallingConvention.Winapi, CharSet = CharSet.Ansi)]
        public static extern int GetRecordMobileUser(byte[] @address, byte[] @status);

        [DllImport(Library, CallingConvention = CallingConvention.Winapi, CharSet = CharSet.Ansi)]
        public static extern int GetRecordPatternCapacitive(byte[] @address, byte[] @status);

        [DllImport(Library, CallingConvention = CallingConvention.Winapi, CharSet = CharSet.Ansi)]
        public static extern int GetChangeSpecificData(byte[] @address, byte[] @status);

        [DllImport(Library, CallingConvention = CallingConvention.Winapi, CharSet = CharSet.Ansi)]
        public static extern int GetChangeUserStatus(byte[] @address, byte[] @status);

        [DllImport(Library, CallingConvention = CallingConvention.Winapi, CharSet = CharSet.Ansi)]
        public static extern int GetDeleteCard(byte[] @address, byte[] @status);

        [DllImport(Library, CallingConvention = CallingConvention.Winapi, CharSet = CharSet.Ansi)]
        public static extern int GetAddCard(byte[] @address, byte[] @status);

        [DllImport(Library, CallingConvention = CallingConvention.Winapi, CharSet = CharSet.Ansi)]
        public static extern int GetAddContingency(byte[] @address, byte[] @status);

        [DllImport(Library, CallingConvention = CallingConvention.Winapi, CharSet = CharSet.Ansi)]
        public static extern int GetDeleteContingency(byte[] @address, byte[] @status);

        [DllImport(Library, CallingConvention = CallingConvention.Winapi, CharSet = CharSet.Ansi)]
        public static extern int GetResetStatistic(byte[] @address, byte[] @status);

        [DllImport(Library, CallingConvention = CallingConvention.Winapi, CharSet = CharSet.Ansi)]
        public static extern int GetSetWiegandFormat(byte[] @address, byte[] @status);

        [DllImport(Library, CallingConvention = CallingConvention.Winapi, CharSet = CharSet.Ansi)]
        public static extern int GetSetReaderConfig(byte[] @address, byte[] @status);

        [DllImport(Library, CallingConvention = CallingConvention.Winapi, CharSet = CharSet.Ansi)]
        public static extern int GetLockReader(byte[] @address, byte[] @status);

        [DllImport(Library, CallingConvention = CallingConvention.Winapi, CharSet = CharSet.Ansi)]
        public static extern int GetUnLockReader(byte[] @address, byte[] @status);

        [DllImport(Library, CallingConvention = CallingConvention.Winapi, CharSet = CharSet.Ansi)]
        public static extern int GetFreeReader(byte[] @address, byte[] @status);

        [DllImport(Library, CallingConvention = CallingConvention.Winapi, CharSet = CharSet.Ansi)]
        public static extern int GetSetDateTime(byte[] @address, byte[] @status);

        [DllImport(Library, CallingConvention = CallingConvention.Winapi, CharSet = CharSet.Ansi)]
        public static extern int GetSetRelayTime(byte[] @address, byte[] @status);

        [DllImport(Library, CallingConvention = CallingConvention.Winapi, CharSet = CharSet.Ansi)]
        public static extern int GetSetMobileConfig(byte[] @address, byte[] @status);

        [DllImport(Library, CallingConvention = CallingConvention.Winapi, CharSet = CharSet.Ansi)]
        public static extern int GetSetOperationMode(byte[] @address, byte[] @status);

        [DllImport(Library, CallingConvention = CallingConvention.Winapi, CharSet = CharSet.Ansi)]
        public static extern int GetSetBanner(byte[] @address, byte[] @status);

        [DllImport(Library, CallingConvention = CallingConvention.Winapi, CharSet = CharSet.Ansi)]
        public static extern int GetOnOffBanner(byte[] @address, byte[] @status);

        [DllImport(Library, CallingConvention = CallingConvention.Winapi, CharSet = CharSet.Ansi)]
        public static extern int GetActiveFirstRelay(byte[] @address, byte[] @status);

        [DllImport(Library, CallingConvention = CallingConvention.Winapi, CharSet = CharSet.Ansi)]
        public static extern int GetActiveFirstRelayWithTimer(byte[] @address, byte[] @status);

        [DllImport(Library, CallingConvention = CallingConvention.Winapi, CharSet = CharSet.Ansi)]
        public static extern int GetActiveBuzzerWithAmount(byte[] @address, byte[] @status);

        [DllImport(Library, CallingConvention = CallingConvention.Winapi, CharSet = CharSet.Ansi)]
        public static extern int GetActiveSecondRelay(byte[] @address, byte[] @status);

        [DllImport(Library, CallingConvention = CallingConvention.Winapi, CharSet = CharSet.Ansi)]
        public static extern int GetActiveSecondRelayCapacitive(byte[] @address, byte[] @status);

        [DllImport(Library, CallingConvention = CallingConvention.Winapi, CharSet = CharSet.Ansi)]
        public static extern int GetActiveSecondRelayWithTimer(byte[] @address, byte[] @status);

        [DllImport(Library, CallingConvention = CallingConvention.Winapi, CharSet = CharSet.Ansi)]
        public static extern int GetStartBioRegCadUser(byte[] @address, byte[] @status);

        [DllImport(Library, CallingConvention = CallingConvention.Winapi, CharSet = CharSet.Ansi)]
        public static extern int GetVerifyBioRegStatus(byte[] @address, byte[] @status);

        [DllImport(Library, CallingConvention = CallingConvention.Winapi, CharSet = CharSet.Ansi)]
        public static extern int GetRecordSmartCard(byte[] @address, byte[] @status);

        [DllImport(Library, CallingConvention = CallingConvention.Winapi, CharSet = CharSet.Ansi)]
        public static extern int GetVerifyRecordSmartCard(byte[] @address, byte[] @status);

        [DllImport(Library, CallingConvention = CallingConvention.Winapi, CharSet = CharSet.Ansi)]
        public static extern int GetDeleteSmartCard(byte[] @address, byte[] @status);

        [DllImport(Library, CallingConvention = CallingConvention.Winapi, CharSet = CharSet.Ansi)]
        public static extern int GetVerifyDeleteSmartCard(byte[] @address, byte[] @status);

        [DllImport(Library, CallingConvention = CallingConvention.Winapi, CharSet = CharSet.Ansi)]
        public static extern int GetReadSmardCard(byte[] @address, byte[] @status);

        [DllImport(Library, CallingConvention = CallingConvention.Winapi, CharSet = CharSet.Ansi)]
        public static extern int GetSetSmartCardPIN(byte[] @address, byte[] @status);

        [DllImport(Library, CallingConvention = CallingConvention.Winapi, CharSet = CharSet.Ansi)]
        public static extern int GetSetSmartCardReaderKey(byte[] @address, byte[] @status);

        [DllImport(Library, CallingConvention = CallingConvention.Winapi, CharSet = CharSet.Ansi)]
        public static extern int GetSendMessageToDisplay(byte[] @address, byte[] @status);

        [DllImport(Library, CallingConvention = CallingConvention.Winapi, CharSet = CharSet.Ansi)]
        public static extern int GetSendMessageRegister(byte[] @address, byte[] @status);

        [DllImport(Library, CallingConvention = CallingConvention.Winapi, CharSet = CharSet.Ansi)]
        public static extern int GetSetReaderParameter(byte[] @address, byte[] @status);

        [DllImport(Library, CallingConvention = CallingConvention.Winapi, CharSet = CharSet.Ansi)]
        public static extern int GetProgFlashMemParameters(byte[] @address, byte[] @status);

        [DllImport(Library, CallingConvention = CallingConvention.Winapi, CharSet = CharSet.Ansi)]
        public static extern int GetSetToleranceTime(byte[] @address, byte[] @status);

        [DllImport(Library, CallingConvention = CallingConvention.Winapi, CharSet = CharSet.Ansi)]
        public static extern int GetSetTimeTable(byte[] @address, byte[] @status);

        [DllImport(Library, CallingConvention = CallingConvention.Winapi, CharSet = CharSet.Ansi)]
        public static extern int GetSetSirenTable(byte[] @address, byte[] @status);

        [DllImport(Library, CallingConvention = CallingConvention.Winapi, CharSet = CharSet.Ansi)]
        public static extern int GetSetHolidaysTable(byte[] @address, byte[] @status);

        [DllImport(Library, CallingConvention = CallingConvention.Winapi, CharSet = CharSet.Ansi)]
        public static extern int GetSetDaylightsSavingsSchedule(byte[] @address, byte[] @status);

        [DllImport(Library, CallingConvention = CallingConvention.Winapi, CharSet = CharSet.Ansi)]
        public static extern int GetAddUser(byte[] @address, byte[] @status);

        [DllImport(Library, CallingConvention = CallingConvention.Winapi, CharSet = CharSet.Ansi)]
        public static extern int GetDeleteUser(byte[] @address, byte[] @status);

        [DllImport(Library, CallingConvention = CallingConvention.Winapi, CharSet = CharSet.Ansi)]
        public static extern int GetChangeDataUser(byte[] @address, byte[] @status);

        [DllImport(Library, CallingConvention = CallingConvention.Winapi, CharSet = CharSet.Ansi)]
        public static extern int GetSetMessages(byte[] @address, byte[] @status);

        [DllImport(Library, CallingConvention = CallingConvention.Winapi, CharSet = CharSet.Ansi)]
        public static extern int GetDeleteIndexMemData(byte[] @address, byte[] @status);

        [DllImport(Library, CallingConvention = CallingConvention.Winapi, CharSet = CharSet.Ansi)]
        public static extern int GetSynchronizeIndex(byte[] @address, byte[] @status);

        [DllImport(Library, CallingConvention = CallingConvention.Winapi, CharSet = CharSet.Ansi)]
        public static extern int GetAddUser3040(byte[] @address, byte[] @status);

        [DllImport(Library, CallingConvention = CallingConvention.Winapi, CharSet = CharSet.Ansi)]
        public static extern int GetEquipmentReboot(byte[] @address, byte[] @status);

        [DllImport(Library, CallingConvention = CallingConvention.Winapi, CharSet = CharSet.Ansi)]
        public static extern int GetEvent(byte[] @address, byte[] @eventType, uint[] @userCode, byte[] @info1, byte[] @info2, byte[] @info3, byte[] @info4, byte[] @extraByte);

        [DllImport(Library, CallingConvention = CallingConvention.Winapi, CharSet = CharSet.Ansi)]
        public static extern int GetReadEventLogMem(byte[] @address, byte[] @eventType, uint[] @userCode, byte[] @info1, byte[] @info2, byte[] @info3, byte[] @info4, byte[] @extraByte);

        [DllImport(Library, CallingConvention = CallingConvention.Winapi, CharSet = CharSet.Ansi)]
        public static extern int GetReadBackupEventLog(byte[] @address, byte[] @eventType, uint[] @userCode, byte[] @info1, byte[] @info2, byte[] @info3, byte[] @info4, byte[] @extraByte);

        [DllImport(Library, CallingConvention = CallingConvention.Winapi, CharSet = CharSet.Ansi)]
        public static extern int GetReadBackupLogMem(byte[] @address, byte[] @eventType, uint[] @userCode, byte[] @info1, byte[] @info2, byte[] @info3, byte[] @info4, byte[] @extraByte);

        [DllImport(Library, CallingConvention = CallingConvention.Winapi, CharSet = CharSet.Ansi)]
        public static extern int GetEventTamsu(byte[] @address, byte[] @eventType, uint[] @userCode, byte[] @info1, byte[] @info2, byte[] @info3, byte[] @info4, byte[] @info5, uint[] @number32);

        [DllImport(Library, CallingConvention = CallingConvention.Winapi, CharSet = CharSet.Ansi)]
        public static extern int GetRequestMobileEvent(byte[] @address, byte[] @eventType, byte[] @info1, byte[] @info2, byte[] @info5, byte[] @info6, byte[] @info3, byte[] @info4, uint[] @userCode, uint[] @userCode2, byte[] @mobile1, byte[] @mobile2, byte[] @mobile3, byte[] @mobile4, byte[] @mobile5);

        [DllImport(Library, CallingConvention = CallingConvention.Winapi, CharSet = CharSet.Ansi)]
        public static extern int GetRequestMobileSchoolEvent(byte[] @address, byte[] @eventType, uint[] @value1, uint[] @value2, uint[] @value3, uint[] @value4, uint[] @value5, byte[] @info1, byte[] @info2, byte[] @info5, byte[] @info3, byte[] @info4);

        [DllImport(Library, CallingConvention = CallingConvention.Winapi, CharSet = CharSet.Ansi)]
        public static extern int GetRequestReaderStatus(byte[] @address, byte[] @status, byte[] @block);

        [DllImport(Library, CallingConvention = CallingConvention.Winapi, CharSet = CharSet.Ansi)]
        public static extern int GetLogStatus(byte[] @address, uint[] @valueA, uint[] @valueB);

        [DllImport(Library, CallingConvention = CallingConvention.Winapi, CharSet = CharSet.Ansi)]
        public static extern int GetRequestNumerousEvents(byte[] @address, byte[] @block);

        [DllImport(Library, CallingConvention = CallingConvention.Winapi, CharSet = CharSet.Ansi)]
        public static extern int GetFirmwareVersion(byte[] @address, byte[] @status, byte[] @versionHigh, byte[] @versionLow);

        [DllImport(Library, CallingConvention = CallingConvention.Winapi, CharSet = CharSet.Ansi)]
        public static extern int GetRequestReaderParameters(byte[] @address, uint[] @parameter1, uint[] @parameter2, uint[] @parameter3, uint[] @parameter4, uint[] @parameter5, uint[] @parameter6, uint[] @parameter7);

        [DllImport(Library, CallingConvention = CallingConvention.Winapi, CharSet = CharSet.Ansi)]
        public static extern int GetRequestReaderParameter(byte[] @address, byte[] @status, uint[] @value);

        [DllImport(Library, CallingConvention = CallingConvention.Winapi, CharSet = CharSet.Ansi)]
        public static extern int GetRequestReaderConfig(byte[] @address, byte[] @config1, byte[] @config2, byte[] @config3, byte[] @config4, byte[] @config5, byte[] @config6, byte[] @config7, byte[] @config8, byte[] @config9, byte[] @config10, byte[] @config11, byte[] @config12, byte[] @config13, byte[] @config14, byte[] @config15, byte[] @config16, byte[] @config17, byte[] @config18, byte[] @config19, byte[] @config20, byte[] @config21, byte[] @config22, byte[] @config23, byte[] @config24, byte[] @config25);

        [DllImport(Library, CallingConvention = CallingConvention.Winapi, CharSet = CharSet.Ansi)]
        public static extern int GetRequestMobileConfig(byte[] @address, byte[] @option1, byte[] @option2, byte[] @option3, byte[] @option4, byte[] @option5, byte[] @option6, byte[] @config2);

        [DllImport(Library, CallingConvention = CallingConvention.Winapi, CharSet = CharSet.Ansi)]
        public static extern int GetRequestMobileImage(byte[] @address, byte[] @status, uint[] @number, byte[] @byteA, byte[] @byteB, byte[] @image78000);

        [DllImport(Library, CallingConvention = CallingConvention.Winapi, CharSet = CharSet.Ansi)]
        public static extern int GetMobileImageRaw(byte[] @address, byte[] @status, uint[] @number, byte[] @image78000);

        [DllImport(Library, CallingConvention = CallingConvention.Winapi, CharSet = CharSet.Ansi)]
        public static extern int GetRequestPattern(byte[] @address, byte[] @status, byte[] @extraByte, uint[] @userCode, byte[] @header22, byte[] @template1, byte[] @template2, byte[] @trailer8);

        [DllImport(Library, CallingConvention = CallingConvention.Winapi, CharSet = CharSet.Ansi)]
        public static extern int GetRequestPatternCapacitive(byte[] @address, byte[] @status, uint[] @blockLength, uint[] @userCode, byte[] @userBlock16, uint[] @value, byte[] @info1, byte[] @info2, byte[] @info3, byte[] @info4, byte[] @block28, uint[] @patternLength, byte[] @pattern);

        [DllImport(Library, CallingConvention = CallingConvention.Winapi, CharSet = CharSet.Ansi)]
        public static extern int GetRequestPattern3040(byte[] @address, byte[] @status, uint[] @userCode, byte[] @template1, byte[] @template2);

        [DllImport(Library, CallingConvention = CallingConvention.Winapi, CharSet = CharSet.Ansi)]
        public static extern int GetRequestSpecificData(byte[] @address, byte[] @status, uint[] @userCode, uint[] @valueA, byte[] @userBlock16, uint[] @valueC, byte[] @info1, byte[] @info2, byte[] @info3, byte[] @info4);

        [DllImport(Library, CallingConvention = CallingConvention.Winapi, CharSet = CharSet.Ansi)]
        public static extern int GetRequestUserSuperior(byte[] @address, byte[] @status, uint[] @userCode);

        [DllImport(Library, CallingConvention = CallingConvention.Winapi, CharSet = CharSet.Ansi)]
        public static extern int GetReadDataUser(byte[] @address, byte[] @status, uint[] @userCode, byte[] @attribute1, byte[] @attribute2, byte[] @attribute3, byte[] @attribute4, byte[] @text20, byte[] @userBlock16);

        [DllImport(Library, CallingConvention = CallingConvention.Winapi, CharSet = CharSet.Ansi)]
        public static extern int GetFimTemplate(byte[] @address, byte[] @status, byte[] @template404);

        [DllImport(Library, CallingConvention = CallingConvention.Winapi, CharSet = CharSet.Ansi)]
        public static extern int GetTemplateCapture(byte[] @address, uint[] @length, byte[] @block);

        [DllImport(Library, CallingConvention = CallingConvention.Winapi, CharSet = CharSet.Ansi)]
        public static extern int GetVerifyReadSmardCard(byte[] @address, byte[] @status, uint[] @userCode, byte[] @userBlock16, uint[] @valueC, byte[] @info1, byte[] @info2, byte[] @info3, byte[] @info4, uint[] @valueD, uint[] @valueE, byte[] @option1, byte[] @option2, byte[] @option3, byte[] @option4, byte[] @option5, byte[] @option6);

        [DllImport(Library, CallingConvention = CallingConvention.Winapi, CharSet = CharSet.Ansi)]
        public static extern int GetReadSmartCardNumber(byte[] @address, byte[] @status, uint[] @cardNumber);

        [DllImport(Library, CallingConvention = CallingConvention.Winapi, CharSet = CharSet.Ansi)]
        public static extern int StartServerListen(int @port);

        [DllImport(Library, CallingConvention = CallingConvention.Winapi, CharSet = CharSet.Ansi)]
        public static extern int StopServerListen();

        [DllImport(Library, CallingConvention = CallingConvention.Winapi, CharSet = CharSet.Ansi)]
        public static extern int MatchReady();

        [DllImport(Library, CallingConvention = CallingConvention.Winapi, CharSet = CharSet.Ansi)]
        public static extern int GetMatchData(byte[] @address, int[] @userCode, int[] @fingerId, int[] @sampleNumber, int[] @identificationTime, byte[] @remoteAddress16, byte[] @template404, byte[] @requestText16);

        [DllImport(Library, CallingConvention = CallingConvention.Winapi, CharSet = CharSet.Ansi)]
        public static extern int SendMatchReply(int @address, byte[] @text32, int @finalByte);

        [DllImport(Library, CallingConvention = CallingConvention.Winapi, CharSet = CharSet.Ansi)]
        public static extern int SetTxQuality(int @quality);

        [DllImport(Library, CallingConvention = CallingConvention.Winapi, CharSet = CharSet.Ansi)]
        public static extern int VerifyHamster();

        [DllImport(Library, CallingConvention = CallingConvention.Winapi, CharSet = CharSet.Ansi)]
        public static extern int SetSkinResource(string @path);

        [DllImport(Library, CallingConvention = CallingConvention.Winapi, CharSet = CharSet.Ansi)]
        public static extern int HamsterAddUser(int @address, int @userCode, int @attribute1, int @attribute2, int @attribute3, int @attribute4, byte[] @identifier20, byte[] @userBlock16, byte[] @sampleText);

        [DllImport(Library, CallingConvention = CallingConvention.Winapi, CharSet = CharSet.Ansi)]
        public static extern int HamsterAddUser3040(int @address, int @userCode, int @attribute1, int @attribute2, int @attribute3, int @attribute4, byte[] @identifier20, byte[] @userBlock16, byte[] @sampleText);

        [DllImport(Library, CallingConvention = CallingConvention.Winapi, CharSet = CharSet.Ansi)]
        public static extern int HamsterRecordPattern(int @address, int @userCode, byte[] @sampleText);

        [DllImport(Library, CallingConvention = CallingConvention.Winapi, CharSet = CharSet.Ansi)]
        public static extern int HamsterAddUser_2(int @address, int @userCode, int @attribute1, int @attribute2, int @attribute3, int @attribute4, byte[] @identifier20, byte[] @userBlock16);

        [DllImport(Library, CallingConvention = CallingConvention.Winapi, CharSet = CharSet.Ansi)]
        public static extern int HamsterAddUser3040_2(int @address, int @userCode, int @attribute1, int @attribute2, int @attribute3, int @attribute4, byte[] @identifier20, byte[] @userBlock16);

        [DllImport(Library, CallingConvention = CallingConvention.Winapi, CharSet = CharSet.Ansi)]
        public static extern int HamsterRecordPattern_2(int @address, int @userCode);

        [DllImport(Library, CallingConvention = CallingConvention.Winapi, CharSet = CharSet.Ansi)]
        public static extern int HamsterRecordMobileUser(int @address, int @userCode, int @secondByte, byte[] @block6, byte[] @template400a, byte[] @template400b);

        [DllImport(Library, CallingConvention = CallingConvention.Winapi, CharSet = CharSet.Ansi)]
        public static extern int RegisterUserInHamsterFingkey(int @userCode, byte[] @sampleText, byte[] @template404a, byte[] @template404b);

        [DllImport(Library, CallingConvention = CallingConvention.Winapi, CharSet = CharSet.Ansi)]
        public static extern int RegisterUserInHamsterFingkey3040(int @userCode, byte[] @sampleText, byte[] @template400a, byte[] @template400b);

        [DllImport(Library, CallingConvention = CallingConvention.Winapi, CharSet = CharSet.Ansi)]
        public static extern int GetTemplate2040ByHamster(byte[] @template404a, byte[] @template404b);

        [DllImport(Library, CallingConvention = CallingConvention.Winapi, CharSet = CharSet.Ansi)]
        public static extern int GetTemplate2040ByHamster_2(byte[] @template404a, byte[] @fingerId1, byte[] @quality1, byte[] @template404b, byte[] @fingerId2, byte[] @quality2);

        [DllImport(Library, CallingConvention = CallingConvention.Winapi, CharSet = CharSet.Ansi)]
        public static extern int GetTemplate3040ByHamster(byte[] @template400a, byte[] @template400b);

        [DllImport(Library, CallingConvention = CallingConvention.Winapi, CharSet = CharSet.Ansi)]
        public static extern int GetTemplate3040ByHamster_2(byte[] @template400a, byte[] @fingerId1, byte[] @quality1, byte[] @template400b, byte[] @fingerId2, byte[] @quality2);

        [DllImport(Library, CallingConvention = CallingConvention.Winapi, CharSet = CharSet.Ansi)]
        public static extern int SaveHamsterFingKeyDataBase(string @path);

        [DllImport(Library, CallingConvention = CallingConvention.Winapi, CharSet = CharSet.Ansi)]
        public static extern int LoadHamsterFingKeyDataBase(string @path);

        [DllImport(Library, CallingConvention = CallingConvention.Winapi, CharSet = CharSet.Ansi)]
        public static extern int ClearLoadedFingKeyDataBase();

        [DllImport(Library, CallingConvention = CallingConvention.Winapi, CharSet = CharSet.Ansi)]
        public static extern int RemoveUserFromIndexSearchDB(int @userCode);

        [DllImport(Library, CallingConvention = CallingConvention.Winapi, CharSet = CharSet.Ansi)]
        public static extern int RemoveDataFromIndexSearchDB(int @userCode, int @fingerId, int @sampleNumber);

        [DllImport(Library, CallingConvention = CallingConvention.Winapi, CharSet = CharSet.Ansi)]
        public static extern int GetDataCountFromIndexSearchDB(uint[] @count);

        [DllImport(Library, CallingConvention = CallingConvention.Winapi, CharSet = CharSet.Ansi)]
        public static extern int ConvertHexFileToMinFile(string @path, int @userCode, int @fingerId);

        [DllImport(Library, CallingConvention = CallingConvention.Winapi, CharSet = CharSet.Ansi)]
        public static extern int ImportMinFilesToIndexSearchDB(string @path, byte[] @sampleText);

        [DllImport(Library, CallingConvention = CallingConvention.Winapi, CharSet = CharSet.Ansi)]
        public static extern int ExportTemplateToIndexSearchDB(byte[] @template404, int @userCode, byte[] @sampleText);

        [DllImport(Library, CallingConvention = CallingConvention.Winapi, CharSet = CharSet.Ansi)]
        public static extern int Export2TemplateToIndexSearchDB(byte[] @template404a, byte[] @template404b, int @userCode, byte[] @sampleText);

        [DllImport(Library, CallingConvention = CallingConvention.Winapi, CharSet = CharSet.Ansi)]
        public static extern int CreateFIDFile(string @path);

        [DllImport(Library, CallingConvention = CallingConvention.Winapi, CharSet = CharSet.Ansi)]
        public static extern int InsertQuorlaHexToISDB(int @userCode, int @fingerId, string @path);

        [DllImport(Library, CallingConvention = CallingConvention.Winapi, CharSet = CharSet.Ansi)]
        public static extern int Fim01_To_Fim10(byte[] @template404, byte[] @template400);

        [DllImport(Library, CallingConvention = CallingConvention.Winapi, CharSet = CharSet.Ansi)]
        public static extern int Fim10_To_Fim01(byte[] @template400, byte[] @template404);

        [DllImport(Library, CallingConvention = CallingConvention.Winapi, CharSet = CharSet.Ansi)]
        public static extern int Identify_1To1(byte[] @template404);

        [DllImport(Library, CallingConvention = CallingConvention.Winapi, CharSet = CharSet.Ansi)]
        public static extern int ConvertRawToFIM10(string @path, int @width, int @height, byte[] @template400);

        [DllImport(Library, CallingConvention = CallingConvention.Winapi, CharSet = CharSet.Ansi)]
        public static extern int ConvertRawToFIM01(string @path, int @width, int @height, byte[] @template404);

        [DllImport(Library, CallingConvention = CallingConvention.Winapi, CharSet = CharSet.Ansi)]
        public static extern int ConvertRawToWSQ(string @path, int @width, int @height, byte[] @out);

        [DllImport(Library, CallingConvention = CallingConvention.Winapi, CharSet = CharSet.Ansi)]
        public static extern int ConvertRawBufferToFIM10(byte[] @image, int @width, int @height, byte[] @template400);

        [DllImport(Library, CallingConvention = CallingConvention.Winapi, CharSet = CharSet.Ansi)]
        public static extern int RecordMobileUserFrom2RawImage(int @address, int @userCode, int @secondByte, byte[] @block6, string @path1, int @width1, int @height1, string @path2, int @width2, int @height2);
    }
}

// A reader reached over TCP or a serial line, on top of the P/Invoke
// declarations of TarvikNative.cs: its own connection for every exchange,
// arguments checked against the export table's ranges, events deleted only
// after they were handed out, and failures as exceptions.
using System;
using System.Collections.Generic;
using System.Diagnostics;
using System.Runtime.InteropServices;
using System.Text;
using System.Threading;

namespace Tarvik
{
    /// <summary>A failure of the library or of a reader; <see cref="Code"/> is the system's
    /// error number of a transport failure, or BlockAvail's result for a bad reply.</summary>
    public class TarvikException : Exception
    {
        /// <summary>The error number or result code; 0 when there is none.</summary>
        public int Code { get; }

        /// <summary>A failure with its message and code.</summary>
        public TarvikException(string message, int code = 0) : base(code != 0 ? $"{message} ({code})" : message)
        {
            Code = code;
        }
    }

    /// <summary>No connection, or no reply, within the time allowed.</summary>
    public class ReplyTimeoutException : TarvikException
    {
        /// <summary>A time-out with its message.</summary>
        public ReplyTimeoutException(string message) : base(message) { }
    }

    /// <summary>The reader answered with a status other than 0.</summary>
    public class ReaderStatusException : TarvikException
    {
        /// <summary>The reader's status byte.</summary>
        public int Status { get; }

        /// <summary>A refusal of a request with the reader's status byte.</summary>
        public ReaderStatusException(string request, int status)
            : base($"{request}: the reader answered status {status}")
        {
            Status = status;
        }
    }

    /// <summary>One 8-byte event record, as the reader stored it.</summary>
    public sealed class Event
    {
        /// <summary>The reader's address.</summary>
        public int Address;
        /// <summary>The event type.</summary>
        public int Type;
        /// <summary>The user code (16 bits).</summary>
        public int User;
        /// <summary>The four info bytes.</summary>
        public byte[] Info;
        /// <summary>The extra byte.</summary>
        public int Extra;
    }

    /// <summary>A user record of the reader.</summary>
    public sealed class User
    {
        /// <summary>The user code, 0 to 65535.</summary>
        public int Code;
        /// <summary>The four attribute bytes.</summary>
        public byte[] Attributes;
        /// <summary>The identifier: 20 hexadecimal digits, upper case.</summary>
        public string Identifier;
        /// <summary>The 16-character name block, trailing spaces kept.</summary>
        public string Name;
    }

    /// <summary>Checks of arguments against the export table, before anything is sent.</summary>
    public static class Arguments
    {
        /// <summary>Throws <see cref="ArgumentOutOfRangeException"/> when <paramref name="value"/>
        /// is outside the range the export table gives the parameter.</summary>
        public static int Check(string export, string parameter, int value)
        {
            if (Native.Ranges.TryGetValue(export + "." + parameter, out int[] range) &&
                (value < range[0] || value > range[1]))
                throw new ArgumentOutOfRangeException(parameter, value,
                    $"{export}: {parameter} is {range[0]} to {range[1]}");
            return value;
        }

        /// <summary>A fixed block of <paramref name="size"/> bytes: the text (ASCII only) padded
        /// with spaces; longer throws <see cref="ArgumentException"/>.</summary>
        public static byte[] Text(string text, int size, string name)
        {
            foreach (char c in text ?? "")
                if (c > 0x7E || c < 0x20) throw new ArgumentException($"only printable ASCII can be sent", name);
            var bytes = Encoding.ASCII.GetBytes(text ?? "");
            return Block(bytes, size, name, 0x20);
        }

        /// <summary>A fixed block of <paramref name="size"/> bytes: the bytes given padded with
        /// <paramref name="pad"/>; longer throws <see cref="ArgumentException"/>.</summary>
        public static byte[] Block(byte[] data, int size, string name, byte pad = 0)
        {
            data = data ?? new byte[0];
            if (data.Length > size) throw new ArgumentException($"at most {size} bytes, not {data.Length}", name);
            var block = new byte[size];
            for (int i = 0; i < size; i++) block[i] = i < data.Length ? data[i] : pad;
            return block;
        }
    }

    /// <summary>One reader, reached over TCP (<see cref="Tcp"/>) or a serial line
    /// (<see cref="Serial"/>). Each object has its own connection: every exchange first makes
    /// its transport, and over TCP its connection, the library's active one. The library holds
    /// one exchange at a time, so readers and threads take turns.</summary>
    public sealed class Reader : IDisposable
    {
        /// <summary>The lock every exchange of every reader takes.</summary>
        public static readonly object Turn = new object();
        /// <summary>The most events one numerous-events request brings.</summary>
        public const int Page = 255;
        private const int NoEvent = 0xFF;
        private const int Entries = 1024;
        private static readonly HashSet<int> entriesInUse = new HashSet<int>();
        private static Reader serialReader;

        private readonly bool tcp;
        private readonly int index;
        private readonly int baud;
        private bool open = true;

        /// <summary>Milliseconds a reply is waited for (plus, on a serial line, the time its
        /// longest reply takes at the baud rate).</summary>
        public int ReplyTimeoutMs { get; set; } = 2000;
        /// <summary>How often a read whose reply was lost is repeated. A delete never is.</summary>
        public int Retries { get; set; }

        private Reader(bool tcp, int index, int baud)
        {
            this.tcp = tcp;
            this.index = index;
            this.baud = baud;
        }

        /// <summary>Connects to a reader at host:port within <paramref name="timeoutMs"/>.
        /// <paramref name="index"/> is the library's connection entry (0 to 1023); -1 takes the
        /// first one no other reader holds.</summary>
        public static Reader Tcp(string host, int port, int index = -1, int timeoutMs = 3000)
        {
            Arguments.Check("SocketClientConnect", "port", port);
            lock (Turn)
            {
                if (index < 0)
                {
                    for (index = 0; index < Entries && entriesInUse.Contains(index); index++) { }
                    if (index == Entries) throw new TarvikException("every connection entry is in use");
                }
                Arguments.Check("SocketClientConnect", "index", index);
                if (entriesInUse.Contains(index))
                    throw new TarvikException($"connection entry {index} belongs to another reader");
                if (Native.SocketClientConnect(host, port, index) != 1)
                    throw new TarvikException($"the connection to {host}:{port} could not be started");
                entriesInUse.Add(index);
            }
            var clock = Stopwatch.StartNew();
            while (true)
            {
                lock (Turn)
                {
                    // The error first: the status query lets a failed entry go.
                    int error = Native.GetLastErrorCode(index);
                    if (error != 0 || clock.ElapsedMilliseconds > timeoutMs)
                    {
                        Native.ClientConnectionStatus(index);
                        Native.SocketClientDisconnect(index);
                        entriesInUse.Remove(index);
                        if (error != 0) throw new TarvikException($"cannot connect to {host}:{port}", error);
                        throw new ReplyTimeoutException($"no connection to {host}:{port} within {timeoutMs} ms");
                    }
                    if (Native.ClientConnectionStatus(index) == 1) return new Reader(true, index, 0);
                }
                Thread.Sleep(1);
            }
        }

        /// <summary>Opens the serial port (8N1). The library drives one serial port: a second
        /// serial reader is refused while one is open.</summary>
        public static Reader Serial(string port, int baud = 19200)
        {
            lock (Turn)
            {
                if (serialReader != null) throw new TarvikException("the library drives one serial port, and it is open");
                if (Native.OpenPort(port, baud) != 1) throw new TarvikException($"cannot open the serial port {port}");
                serialReader = new Reader(false, 0, baud);
                return serialReader;
            }
        }

        private void Select()
        {
            if (!open) throw new ObjectDisposedException("Reader");
            Native.CommunicationSetType(tcp ? 1 : 0);
            if (tcp && Native.SetActiveClientConnection(index) != 1)
                throw new TarvikException($"connection entry {index} is not connected");
        }

        private int ReplyTime(int replyCharacters) =>
            ReplyTimeoutMs + (!tcp && baud > 0 ? replyCharacters * 10 * 1000 / baud : 0);

        /// <summary>Sends a request and waits for its reply: BlockAvail's result. Call it, and
        /// the reply's getter, inside <c>lock (Reader.Turn)</c> when other threads use the
        /// library. <paramref name="replyCharacters"/>: the longest reply's length.</summary>
        public int Exchange(Func<int> request, int replyCharacters = 64)
        {
            lock (Turn)
            {
                Select();
                // A late reply to an earlier request is the library's to drop: a request
                // does that whenever the last exchange did not end with a reply taken.
                if (request() <= 0) throw new TarvikException("the request did not go out");
                var clock = Stopwatch.StartNew();
                int code;
                while ((code = Native.BlockAvail()) == -3)
                {
                    if (clock.ElapsedMilliseconds > ReplyTime(replyCharacters))
                        throw new ReplyTimeoutException($"no reply within {ReplyTime(replyCharacters)} ms");
                }
                if (code == -1 || code == -2 || code == -4) throw new TarvikException("bad reply", code);
                return code;
            }
        }

        private T Read<T>(Func<int> request, Func<T> getter, int replyCharacters = 64, bool repeat = true)
        {
            for (int attempt = 0; ; attempt++)
            {
                try
                {
                    lock (Turn)
                    {
                        Exchange(request, replyCharacters);
                        return getter();
                    }
                }
                catch (TarvikException e) when (repeat && attempt < Retries && !(e is ReaderStatusException))
                {
                }
            }
        }

        private void Status(string name, Func<int> request, Func<int> getter)
        {
            int status = Read(request, getter, repeat: false);
            if (status != 0) throw new ReaderStatusException(name, status);
        }

        /// <summary>The firmware version as the reader's maker writes it: the first byte, a
        /// point, the second byte's two BCD digits (0x02 0x15 is "2.15").</summary>
        public string Firmware(int address)
        {
            Arguments.Check("RequestFirmwareVersion", "address", address);
            byte high = 0, low = 0;
            Read(() => Native.RequestFirmwareVersion(address),
                 () => Native.GetFirmwareVersion(out _, out _, out high, out low));
            return $"{high}.{low:X2}";
        }

        /// <summary>The event memory's first value: the events held.</summary>
        public int EventsHeld(int address)
        {
            Arguments.Check("RequestLogStatus", "address", address);
            uint held = 0;
            int got = Read(() => Native.RequestLogStatus(address), () => Native.GetLogStatus(out _, out held, out _));
            if (got != 1) throw new TarvikException("the reply was not a log status (a mobile reader?)", -1);
            return (int)held;
        }

        private List<Event> ReadPage(int address, int asked)
        {
            var block = new byte[2048];
            byte from = 0;
            int count = Read(() => Native.RequestNumerousEvents(address, asked),
                             () => Native.GetRequestNumerousEvents(out from, block), 4090);
            var page = new List<Event>();
            for (int i = 0; i < Math.Min(Math.Min(count, asked), Page); i++)
            {
                int at = 1 + 8 * i;
                if (block[at] == NoEvent) break;
                page.Add(new Event { Address = from, Type = block[at], User = block[at + 1] << 8 | block[at + 2],
                                     Info = new[] { block[at + 3], block[at + 4], block[at + 5], block[at + 6] },
                                     Extra = block[at + 7] });
            }
            return page;
        }

        /// <summary>The reader's events, oldest first. Without <paramref name="delete"/> at most
        /// one page stays on the reader. With it, every event (or <paramref name="limit"/>) is
        /// read page by page, and a page is deleted only when it was handed out whole and the
        /// next event is asked for (or the enumeration ends): an exception or a <c>break</c>
        /// deletes nothing of the page under way. A delete whose reply is lost throws; if the
        /// delete did not happen, the next download hands out that page again.</summary>
        public IEnumerable<Event> Events(int address, bool delete = false, int limit = -1)
        {
            Arguments.Check("RequestNumerousEvents", "address", address);
            return delete ? Drain(address, limit) : ReadPage(address, limit < 0 ? Page : Math.Min(limit, Page));
        }

        private IEnumerable<Event> Drain(int address, int limit)
        {
            int handed = 0;
            while (limit < 0 || handed < limit)
            {
                int asked = limit < 0 ? Page : Math.Min(Page, limit - handed);
                var page = ReadPage(address, asked);
                if (page.Count == 0) yield break;
                foreach (var e in page) yield return e;
                handed += page.Count;
                Status("DeleteNumerousEvents", () => Native.DeleteNumerousEvents(address, page.Count),
                       () => { Native.GetDeleteNumerousEvents(out _, out byte s); return s; });
            }
        }

        /// <summary>Adds a user without fingerprints: code 0 to 65535, an ASCII name of at most
        /// 16 characters (padded with spaces), 20 hexadecimal digits of identifier.</summary>
        public void AddUser(int address, int code, string name = "", string identifier = "00000000000000000000",
                            byte[] attributes = null)
        {
            Arguments.Check("AddUser", "address", address);
            Arguments.Check("AddUser", "userCode", code);
            var id = (identifier ?? "").ToUpperInvariant();
            if (id.Length != 20 || id.Trim("0123456789ABCDEF".ToCharArray()).Length != 0)
                throw new ArgumentException("the identifier is 20 hexadecimal digits", nameof(identifier));
            var a = Arguments.Block(attributes, 4, nameof(attributes));
            var block = Arguments.Text(name, 16, nameof(name));
            var empty = new byte[404];
            Status("AddUser",
                   () => Native.AddUser(address, 0, code, a[0], a[1], a[2], a[3], Encoding.ASCII.GetBytes(id), block,
                                        empty, empty),
                   () => { Native.GetAddUser(out _, out byte s); return s; });
        }

        /// <summary>The user <paramref name="code"/>, or null when the reader has none.</summary>
        public User ReadUser(int address, int code)
        {
            Arguments.Check("ReadDataUser", "address", address);
            Arguments.Check("ReadDataUser", "userCode", code);
            byte status = 0, a1 = 0, a2 = 0, a3 = 0, a4 = 0;
            uint got = 0;
            var field = new byte[20];
            var name = new byte[16];
            Read(() => Native.ReadDataUser(address, code),
                 () => Native.GetReadDataUser(out _, out status, out got, out a1, out a2, out a3, out a4, field, name));
            if (status == 1) return null;
            if (status != 0) throw new ReaderStatusException("ReadDataUser", status);
            var id = new StringBuilder();
            foreach (byte c in field) id.Append(c < 10 ? (char)('0' + c) : (char)c);
            return new User { Code = (int)got, Attributes = new[] { a1, a2, a3, a4 }, Identifier = id.ToString(),
                              Name = Encoding.ASCII.GetString(name) };
        }

        /// <summary>Shows an ASCII text of at most 32 characters (padded with spaces).</summary>
        public void Display(int address, string text, int finalByte = 0)
        {
            Arguments.Check("SendMessageToDisplay", "address", address);
            Arguments.Check("SendMessageToDisplay", "finalByte", finalByte);
            var block = Arguments.Text(text, 32, nameof(text));
            Status("SendMessageToDisplay", () => Native.SendMessageToDisplay(address, block, finalByte),
                   () => { Native.GetSendMessageToDisplay(out _, out byte s); return s; });
        }

        /// <summary>Works the first relay for <paramref name="seconds"/> (0 to 255).</summary>
        public void Relay(int address, int seconds)
        {
            Arguments.Check("ActiveFirstRelayWithTimer", "address", address);
            Arguments.Check("ActiveFirstRelayWithTimer", "time", seconds);
            Status("ActiveFirstRelayWithTimer", () => Native.ActiveFirstRelayWithTimer(address, seconds),
                   () => { Native.GetActiveFirstRelayWithTimer(out _, out byte s); return s; });
        }

        /// <summary>Sets the clock: hour, minute, second, day, month and the year's last two
        /// digits, each as two BCD digits (<paramref name="binary"/>: plain numbers).</summary>
        public void SetClock(int address, DateTime when, bool binary = false)
        {
            Arguments.Check("SetDateTime", "address", address);
            if (when.Year < 2000 || when.Year > 2099)
                throw new ArgumentOutOfRangeException(nameof(when), when, "the reader's clock holds 2000 to 2099");
            Func<int, int> b = v => binary ? v : (v / 10) << 4 | v % 10;
            Status("SetDateTime",
                   () => Native.SetDateTime(address, b(when.Hour), b(when.Minute), b(when.Second), b(when.Day),
                                            b(when.Month), b(when.Year % 100)),
                   () => { Native.GetSetDateTime(out _, out byte s); return s; });
        }

        /// <summary>Text that the library owns, as a string.</summary>
        public static string Text(IntPtr text) => Marshal.PtrToStringAnsi(text) ?? "";

        /// <summary>Closes the connection or the port.</summary>
        public void Dispose()
        {
            lock (Turn)
            {
                if (!open) return;
                open = false;
                if (tcp)
                {
                    Native.SocketClientDisconnect(index);
                    entriesInUse.Remove(index);
                }
                else
                {
                    Native.ClosePort();
                    serialReader = null;
                }
            }
        }
    }
}

// A reader reached over TCP or a serial line, on top of the P/Invoke
// declarations of TarvikNative.cs: its own connection, every exchange matched
// to its request's answer, the link settled after anything went wrong, events
// deleted only after they were handed out, and failures as exceptions.
using System;
using System.Collections.Generic;
using System.Diagnostics;
using System.Reflection;
using System.Runtime.InteropServices;
using System.Text;
using System.Threading;

namespace Tarvik
{
    /// <summary>Finds the native library behind <c>[DllImport("tarvik")]</c>. On .NET Core 3 and
    /// later (and .NET 5+) it installs a resolver that tries <see cref="Names"/> in turn, so an
    /// installed <c>libtarvik.so.0</c> is found without the development link
    /// <c>libtarvik.so</c>. Mono and .NET Framework have no resolver: there Mono reads the
    /// <c>dllmap</c> of <c>TarvikBinding.dll.config</c> beside the assembly, and Windows finds
    /// <c>Tarvik.dll</c> by its usual search.</summary>
    public static class NativeResolver
    {
        /// <summary>The files tried, in order, each by the runtime's own search (the
        /// assembly's directory first).</summary>
        public static readonly IReadOnlyList<string> Names =
            Array.AsReadOnly(new[] { "libtarvik.so.0", "libtarvik.so", "Tarvik.dll" });

        private static readonly object gate = new object();
        private static bool tried, installed;
        private static MethodInfo tryLoad;

        /// <summary>Installs the resolver where the runtime has one: true when it is installed.
        /// <see cref="Reader"/>, <c>Server</c> and <c>Biometrics</c> call it before
        /// their first call into the library; a program whose first call is a <see cref="Native"/>
        /// one calls it itself. False on Mono and .NET Framework, and when the program installed a
        /// resolver of its own for this assembly (that one decides).</summary>
        public static bool Register()
        {
            lock (gate)
            {
                if (tried) return installed;
                tried = true;
                // By reflection, so that the same source builds for netstandard2.0 and with mcs.
                var runtime = typeof(Marshal).Assembly;
                var nativeLibrary = runtime.GetType("System.Runtime.InteropServices.NativeLibrary");
                var resolverType = runtime.GetType("System.Runtime.InteropServices.DllImportResolver");
                if (nativeLibrary == null || resolverType == null) return false;
                tryLoad = nativeLibrary.GetMethod("TryLoad", new[] { typeof(string), typeof(Assembly),
                                                                     typeof(DllImportSearchPath?),
                                                                     typeof(IntPtr).MakeByRefType() });
                var set = nativeLibrary.GetMethod("SetDllImportResolver", new[] { typeof(Assembly), resolverType });
                if (tryLoad == null || set == null) return false;
                var resolve = Delegate.CreateDelegate(resolverType, typeof(NativeResolver).GetMethod(
                    nameof(Resolve), BindingFlags.NonPublic | BindingFlags.Static));
                try
                {
                    set.Invoke(null, new object[] { typeof(Native).Assembly, resolve });
                }
                catch (TargetInvocationException e) when (e.InnerException is InvalidOperationException)
                {
                    return false;
                }
                installed = true;
                return true;
            }
        }

        private static IntPtr Resolve(string name, Assembly assembly, DllImportSearchPath? searchPath)
        {
            if (name != Native.Library) return IntPtr.Zero;
            foreach (var file in Names)
            {
                var arguments = new object[] { file, assembly, searchPath, IntPtr.Zero };
                if ((bool)tryLoad.Invoke(null, arguments)) return (IntPtr)arguments[3];
            }
            return IntPtr.Zero;  // the runtime's own search, and its DllNotFoundException
        }
    }

    /// <summary>A failure of the library or of a reader; <see cref="Code"/> is the system's
    /// error number of a transport failure, or BlockAvail's result for a bad reply.</summary>
    public class TarvikException : Exception
    {
        /// <summary>The error number or result code; 0 when there is none.</summary>
        public int Code { get; }

        /// <summary>A failure with its message and code.</summary>
        public TarvikException(string message, int code = 0, Exception inner = null)
            : base(code != 0 ? $"{message} ({code})" : message, inner)
        {
            Code = code;
        }
    }

    /// <summary>The serial port or the TCP connection failed, or a request did not go out.</summary>
    public class TransportException : TarvikException
    {
        /// <summary>The system's error number where there is one (errno on Linux, Winsock's on
        /// Windows, 11001 for a host name that could not be looked up); else 0 (the reader closed
        /// the connection).</summary>
        public int ErrorNumber => Code;

        /// <summary>The request had gone out when the connection was lost: the reader may have
        /// carried it out.</summary>
        public bool RequestSent { get; }

        /// <summary>A transport failure with the system's error number.</summary>
        public TransportException(string message, int errorNumber = 0, bool requestSent = false)
            : base(message, errorNumber)
        {
            RequestSent = requestSent;
        }
    }

    /// <summary>No connection, or no reply, within the time allowed.</summary>
    public class ReplyTimeoutException : TarvikException
    {
        /// <summary>A time-out with its message.</summary>
        public ReplyTimeoutException(string message, Exception inner = null) : base(message, 0, inner) { }
    }

    /// <summary>A download's delete went out and its reply was lost or damaged: the reader may or
    /// may not have deleted the <see cref="Count"/> events handed out just before it. If it did
    /// not, the next download hands them out again; that is the only way an event is handed out
    /// twice. The delete is never sent again by the binding.</summary>
    public class DeleteUnconfirmedException : ReplyTimeoutException
    {
        /// <summary>The events of the page whose delete went unconfirmed.</summary>
        public int Count { get; }

        /// <summary>The unconfirmed delete of <paramref name="count"/> events, and why.</summary>
        public DeleteUnconfirmedException(int count, TarvikException cause)
            : base($"delete unconfirmed: {count} events handed out may come again ({cause.Message})", cause)
        {
            Count = count;
        }
    }

    /// <summary>The reply was a bad frame (<see cref="TarvikException.Code"/> -1), failed its
    /// checksum (-2), was read in the wrong layout (the code of the late reply that took the
    /// request's mode flag), or its getter wrote nothing (-1).</summary>
    public class ReplyException : TarvikException
    {
        /// <summary>A bad reply with its message and BlockAvail's result.</summary>
        public ReplyException(string message, int code) : base(message, code) { }
    }

    /// <summary>The reader answered in a layout that shows it does not do what was asked: a
    /// reader that keeps no images asked for one, a mobile reader asked for its log status. Never
    /// sent again.</summary>
    public class UnsupportedException : ReplyException
    {
        /// <summary>What the reader does not do, and BlockAvail's result.</summary>
        public UnsupportedException(string message, int code) : base(message, code) { }
    }

    /// <summary>The reader answered with its error reply (BlockAvail -4): it refused the
    /// request. Never sent again.</summary>
    public class ReaderErrorException : ReplyException
    {
        /// <summary>The reader's error code, the error reply's one byte; -1 when it could not be
        /// read.</summary>
        public int ErrorCode { get; }

        /// <summary>The error reply to <paramref name="request"/> with the reader's code.</summary>
        public ReaderErrorException(string request, int errorCode)
            : base($"{request}: the reader answered with its error reply, error code {errorCode}", -4)
        {
            ErrorCode = errorCode;
        }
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
    public sealed class Event : IEquatable<Event>
    {
        /// <summary>An event record.</summary>
        public Event(int address, int type, int user, IList<byte> info, int extra)
        {
            if (info == null || info.Count != 4) throw new ArgumentException("an event has four info bytes", nameof(info));
            Address = address;
            Type = type;
            User = user;
            Info = Array.AsReadOnly(new[] { info[0], info[1], info[2], info[3] });
            Extra = extra;
        }

        /// <summary>The reader's address.</summary>
        public int Address { get; }
        /// <summary>The event type.</summary>
        public int Type { get; }
        /// <summary>The user code (16 bits).</summary>
        public int User { get; }
        /// <summary>The four info bytes.</summary>
        public IReadOnlyList<byte> Info { get; }
        /// <summary>The extra byte.</summary>
        public int Extra { get; }

        /// <summary>The event as the line <c>reader,type,user,info1,info2,info3,info4,extra</c>.</summary>
        public override string ToString() => $"{Address},{Type},{User},{Info[0]},{Info[1]},{Info[2]},{Info[3]},{Extra}";

        /// <summary>The same reader and the same eight bytes.</summary>
        public bool Equals(Event other) => other != null && ToString() == other.ToString();
        /// <inheritdoc/>
        public override bool Equals(object other) => Equals(other as Event);
        /// <inheritdoc/>
        public override int GetHashCode() => ToString().GetHashCode();
    }

    /// <summary>A user record of the reader.</summary>
    public sealed class User
    {
        /// <summary>A user record.</summary>
        public User(int code, IList<byte> attributes, string identifier, string name)
        {
            Code = code;
            Attributes = Array.AsReadOnly(new List<byte>(attributes).ToArray());
            Identifier = identifier;
            Name = name;
        }

        /// <summary>The user code, 0 to 65535.</summary>
        public int Code { get; }
        /// <summary>The four attribute bytes.</summary>
        public IReadOnlyList<byte> Attributes { get; }
        /// <summary>The identifier: 20 hexadecimal digits, upper case.</summary>
        public string Identifier { get; }
        /// <summary>The 16-character name block, trailing spaces kept.</summary>
        public string Name { get; }
    }

    /// <summary>The reader-status reply.</summary>
    public sealed class ReaderStatus
    {
        /// <summary>A reader-status reply.</summary>
        public ReaderStatus(int address, int status, IList<byte> data)
        {
            Address = address;
            Status = status;
            Data = Array.AsReadOnly(new List<byte>(data).ToArray());
        }

        /// <summary>The reader's address.</summary>
        public int Address { get; }
        /// <summary>The reply's first byte (the emulator answers 1 while locked).</summary>
        public int Status { get; }
        /// <summary>The 3 bytes after it, as the reader fills them.</summary>
        public IReadOnlyList<byte> Data { get; }
    }

    /// <summary>The event memory's status: the reply's two 16-bit values.</summary>
    public sealed class LogStatus
    {
        /// <summary>A log-status reply.</summary>
        public LogStatus(int address, int valueA, int valueB)
        {
            Address = address;
            ValueA = valueA;
            ValueB = valueB;
        }

        /// <summary>The reader's address.</summary>
        public int Address { get; }
        /// <summary>The number of events held.</summary>
        public int ValueA { get; }
        /// <summary>The second value, as the reader fills it.</summary>
        public int ValueB { get; }
    }

    /// <summary>A user's two fingerprint templates, 404 bytes each.</summary>
    public sealed class Pattern
    {
        private readonly byte[] template1, template2;

        /// <summary>A user's templates.</summary>
        public Pattern(int code, byte[] template1, byte[] template2)
        {
            Code = code;
            this.template1 = (byte[])template1.Clone();
            this.template2 = (byte[])template2.Clone();
        }

        /// <summary>The user code.</summary>
        public int Code { get; }
        /// <summary>The first template (a copy).</summary>
        public byte[] Template1 => (byte[])template1.Clone();
        /// <summary>The second template (a copy).</summary>
        public byte[] Template2 => (byte[])template2.Clone();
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

        /// <summary>A template as the reader stores it: exactly <paramref name="size"/> bytes (a
        /// shorter one would be stored padded, as another finger); else
        /// <see cref="ArgumentException"/>.</summary>
        public static byte[] Template(byte[] template, string name, int size = Reader.TemplateBytes)
        {
            if (template == null || template.Length != size)
                throw new ArgumentException($"a template is exactly {size} bytes, not {template?.Length ?? 0}", name);
            return (byte[])template.Clone();
        }

        /// <summary>Bytes as text, one character each (Latin-1), up to the first zero.</summary>
        public static string Latin1(byte[] data)
        {
            var text = new StringBuilder();
            foreach (byte b in data)
            {
                if (b == 0) break;
                text.Append((char)b);
            }
            return text.ToString();
        }
    }

    /// <summary>One reader, reached over TCP (<see cref="Tcp"/>) or a serial line
    /// (<see cref="Serial"/>). Each object has its own connection: every exchange first makes
    /// its transport, and over TCP its connection, the library's active one. The library holds
    /// one exchange at a time, so readers and threads take turns.
    /// <para>An exchange waits for its own request's answer (the reply code of
    /// <see cref="Native.Requests"/>): a late reply of an earlier request is passed over. After a
    /// time-out, a damaged reply, a getter that wrote nothing or a passed-over reply, the link is
    /// settled before the next request: replies are read and dropped until nothing has come for
    /// <see cref="ReplyTimeoutMs"/>. A time-out settles the link at once, and a reply of the
    /// request's answer that comes then, before any other reply, is still taken as its own
    /// (nothing else was asked since): a reader slower than the time-out is served, deletes
    /// confirmed included, when it answers within that settling (about twice the time-out). A
    /// read is sent again up to <see cref="Retries"/> times after a lost or damaged reply; a
    /// write or delete never is.</para>
    /// <para>Every method throws <see cref="ArgumentException"/> for an argument outside its
    /// field's range before anything is sent, <see cref="TransportException"/>,
    /// <see cref="ReplyTimeoutException"/>, <see cref="ReplyException"/> (with
    /// <see cref="ReaderErrorException"/> for the reader's error reply) and
    /// <see cref="ReaderStatusException"/> when the reader refused.</para></summary>
    public sealed class Reader : IDisposable
    {
        /// <summary>The lock every exchange of every reader, the server and the biometrics
        /// take.</summary>
        public static readonly object Turn = new object();
        /// <summary>The most events one numerous-events request brings.</summary>
        public const int Page = 255;
        /// <summary>The event type of "no event".</summary>
        public const int NoEvent = 0xFF;
        /// <summary>The bytes of a template (2040 readers).</summary>
        public const int TemplateBytes = 404;
        private const int Entries = 1024;
        private const int BitsPerCharacter = 10;  // 8N1: start, eight data bits, stop
        private const int LongestReply = 4090;    // a page of 255 events
        private const int LookEveryMs = 50;       // between looks at a TCP connection while waiting
        private const int ImageReplyCharacters = 156032;
        private const int LogStatusReplyCharacters = 18;
        /// <summary>The baud rates the library sets (TARVIK_BAUD_RATES); it would take any other
        /// for 19200, so <see cref="Serial"/> refuses them.</summary>
        public static readonly IReadOnlyList<int> BaudRates = Array.AsReadOnly(new[]
            { 110, 300, 600, 1200, 2400, 4800, 9600, 14400, 19200, 38400, 56000, 57600, 115200, 128000, 256000 });
        private static readonly HashSet<int> entriesInUse = new HashSet<int>();
        private static Reader serialReader;

        private readonly bool tcp;
        private readonly int index;
        private readonly int baud;
        private readonly string name;
        private bool open = true;
        // Nothing went wrong since the link was last settled; a link just opened counts as
        // settled for reads.
        private bool settled = true;
        // For deletes only: a reply to another program's request may still be on its way to a
        // link just opened.
        private bool settledSinceOpen;
        // The connection's loss once seen, so that every later exchange reports it at once.
        private string lostText;
        private int lostError;

        static Reader()
        {
            NativeResolver.Register();
        }

        /// <summary>Milliseconds a reply is waited for (plus, on a serial line, the time its
        /// longest reply takes at the baud rate), and the quiet that settles the link.</summary>
        public int ReplyTimeoutMs { get; set; } = 2000;
        /// <summary>How often a read whose reply was lost or damaged is sent again. A write or a
        /// delete never is.</summary>
        public int Retries { get; set; }

        private Reader(bool tcp, int index, int baud, string name)
        {
            this.tcp = tcp;
            this.index = index;
            this.baud = baud;
            this.name = name;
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
                    if (index == Entries) throw new TransportException("every connection entry is in use");
                }
                Arguments.Check("SocketClientConnect", "index", index);
                if (entriesInUse.Contains(index))
                    throw new TransportException($"connection entry {index} belongs to another reader");
                if (Native.SocketClientConnect(host, port, index) != 1)
                    throw new TransportException($"the connection to {host}:{port} could not be started");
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
                        if (error != 0) throw new TransportException($"cannot connect to {host}:{port}", error);
                        throw new ReplyTimeoutException($"no connection to {host}:{port} within {timeoutMs} ms");
                    }
                    if (Native.ClientConnectionStatus(index) == 1) return new Reader(true, index, 0, $"{host}:{port}");
                }
                Thread.Sleep(1);
            }
        }

        /// <summary>Opens the serial port (8N1). The library drives one serial port: a second
        /// serial reader is refused while one is open. Reply time-outs grow with the reply's
        /// length at the baud rate.</summary>
        public static Reader Serial(string port, int baud = 19200)
        {
            if (!((IList<int>)BaudRates).Contains(baud))
                throw new ArgumentOutOfRangeException(nameof(baud), baud, $"the baud rate is one of {string.Join(", ", BaudRates)}");
            lock (Turn)
            {
                if (serialReader != null)
                    throw new TransportException("the library drives one serial port, and it is open");
                if (Native.OpenPort(port, baud) != 1) throw new TransportException($"cannot open the serial port {port}");
                serialReader = new Reader(false, 0, baud, port);
                return serialReader;
            }
        }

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

        /// <summary>The host:port or the serial port.</summary>
        public override string ToString() => name;

        // ---- exchanges ----------------------------------------------------------------------

        private void Select()
        {
            if (!open) throw new ObjectDisposedException("Reader");
            if (lostText != null) throw new TransportException(lostText, lostError);
            Native.CommunicationSetType(tcp ? 1 : 0);
            if (tcp && Native.SetActiveClientConnection(index) != 1)
                throw new TransportException($"connection entry {index} is not connected", Native.GetLastErrorCode(index));
        }

        /// <summary>The milliseconds a reply of <paramref name="replyCharacters"/> characters is
        /// waited for.</summary>
        public int ReplyTime(int replyCharacters) =>
            ReplyTimeoutMs + (!tcp && baud > 0 ? (int)((long)replyCharacters * BitsPerCharacter * 1000 / baud) : 0);

        private static Native.Request Entry(string request)
        {
            if (request == null || !Native.Requests.TryGetValue(request, out Native.Request entry))
                throw new ArgumentException($"{request} is not a request export", nameof(request));
            return entry;
        }

        // Whether the library has seen the connection go; lostText and lostError say how.
        private bool ConnectionLost()
        {
            // The error first: the status query lets a failed entry go.
            int error = Native.GetLastErrorCode(index);
            if (Native.ClientConnectionStatus(index) == 1 && error == 0) return false;
            lostText = error != 0 ? $"the connection to {name} is lost" : $"the reader at {name} closed the connection";
            lostError = error;
            return true;
        }

        private static int ReceivedLength() => Marshal.PtrToStringAnsi(Native.GetRecvBf())?.Length ?? 0;

        // Reads and drops replies until nothing has arrived for one reply time-out. Inside Turn,
        // with the link selected. After a request's time-out (request given) its own reply may
        // still come: with watch, a frame of its answer code before any other frame is that reply,
        // nothing else having been asked since; it is left for the getter and the link counts as
        // settled at once (true). The codes dropped go to passed.
        private bool Settle(string request = null, Native.Request watch = null, List<int> passed = null,
                            Func<string, UnsupportedException> explain = null)
        {
            int quiet = ReplyTimeoutMs, bound = 10 * ReplyTime(LongestReply);
            int length = ReceivedLength();
            long look = LookEveryMs;
            var calm = Stopwatch.StartNew();
            var total = Stopwatch.StartNew();
            while (calm.ElapsedMilliseconds < quiet)
            {
                int code = Native.BlockAvail();
                int now = ReceivedLength();
                if (watch != null && code != -3)
                {
                    // The error reply, and a reply of its code that does not read, answer it too.
                    if (code == watch.Answer || code == -4)
                    {
                        settled = true;
                        if (code == -4) throw new ReaderErrorException(request, ErrorReplyCode());
                        return true;
                    }
                    var unsupported = code < 0 && explain != null
                        ? explain(Marshal.PtrToStringAnsi(Native.GetRecvBf()) ?? "") : null;
                    if (unsupported != null)
                    {
                        settled = true;
                        throw unsupported;
                    }
                    watch = null;  // something else came first: whatever follows is dropped too
                }
                if (code >= 0) passed?.Add(code);
                if (code != -3 || now != length)
                {
                    length = now;
                    calm.Restart();
                }
                if (tcp && total.ElapsedMilliseconds >= look)
                {
                    look += LookEveryMs;
                    if (ConnectionLost())
                    {
                        if (request == null) throw new TransportException(lostText, lostError);
                        throw new TransportException($"{request}: {lostText}", lostError, true);
                    }
                }
                if (total.ElapsedMilliseconds > bound)
                    throw new ReplyTimeoutException($"{request}{(request == null ? "" : ": ")}{name}: the link did not " +
                                                    $"fall quiet within {bound} ms");
            }
            settled = true;
            settledSinceOpen = true;
            return false;
        }

        // The reader's error code: the error reply's one byte, "{AAFF" EE "CC}".
        private static int ErrorReplyCode()
        {
            string frame = Marshal.PtrToStringAnsi(Native.GetRecvBf()) ?? "";
            return frame.Length >= 7 && int.TryParse(frame.Substring(5, 2), System.Globalization.NumberStyles.HexNumber,
                                                      null, out int code) ? code : -1;
        }

        // One exchange, sent once: settles an unsettled link, sends, waits for the request's
        // answer (after a time-out, also while the link settles) and calls the getter, whose 0
        // is a failure. clean: the reply came on a link settled since it was opened with nothing
        // passed over, so it cannot be a late one.
        private int Once(string request, Func<int> send, Func<int> getter, out bool clean,
                         Func<string, UnsupportedException> explain = null)
        {
            var entry = Entry(request);
            lock (Turn)
            {
                Select();
                if (!settled) Settle();
                clean = settledSinceOpen;
                if (send() <= 0)
                {
                    settled = false;
                    if (tcp && ConnectionLost()) throw new TransportException($"{request} did not go out: {lostText}", lostError);
                    throw new TransportException($"{request} did not go out");
                }
                if (entry.Answer == Native.NoAnswer) return 1;  // a broadcast: nothing answers it
                int limit = ReplyTime(entry.ReplyCharacters);
                var clock = Stopwatch.StartNew();
                var passed = new List<int>();
                long look = LookEveryMs;
                bool gone = false;
                int length = -1;
                while (true)
                {
                    int code = Native.BlockAvail();
                    if (code == entry.Answer) break;
                    if (code == -3)
                    {
                        if (gone)
                        {
                            // What arrived before the loss is still read.
                            int now = ReceivedLength();
                            if (now == length)
                            {
                                settled = false;
                                throw new TransportException($"{request}: {lostText}", lostError, true);
                            }
                            length = now;
                        }
                        else if (tcp && clock.ElapsedMilliseconds >= look)
                        {
                            look += LookEveryMs;
                            gone = ConnectionLost();
                            length = ReceivedLength();
                        }
                        if (clock.ElapsedMilliseconds <= limit) continue;
                        // The link settles now. The request went out on a settled link, as every
                        // one does here, so with nothing else passed over since, its own reply
                        // may still come while it settles, and is taken.
                        settled = false;
                        if (Settle(request, passed.Count == 0 ? entry : null, passed, explain)) break;
                        throw new ReplyTimeoutException($"{request}: no reply within {limit} ms" +
                            (passed.Count > 0 ? $" (late replies passed over: {Codes(passed)})" : ""));
                    }
                    if (code == -4) throw new ReaderErrorException(request, ErrorReplyCode());
                    settled = false;
                    if (code < 0 && explain != null)
                    {
                        var unsupported = explain(Marshal.PtrToStringAnsi(Native.GetRecvBf()) ?? "");
                        if (unsupported != null) throw unsupported;
                    }
                    if (code < 0)
                        throw new ReplyException($"{request}: {(code == -2 ? "checksum error" : "bad reply frame")}", code);
                    // A late reply of an earlier request: not ours, poll on.
                    passed.Add(code);
                    if (Array.IndexOf(entry.ModeCodes, (byte)code) >= 0)
                        throw new ReplyException($"{request}: a late reply (code {code:X2}) took the request's mode flag, " +
                                                 "so its own reply could be read in the wrong layout", code);
                }
                if (passed.Count > 0) clean = false;
                int got = getter == null ? 1 : getter();
                if (got == 0)
                {
                    settled = false;
                    throw new ReplyException($"{request}: the reply's getter wrote nothing", -1);
                }
                return got;
            }
        }

        private static string Codes(List<int> codes) => string.Join(" ", codes.ConvertAll(c => c.ToString("X2")));

        private static bool Repeatable(TarvikException e) =>
            e is ReplyTimeoutException || (e is ReplyException && !(e is ReaderErrorException) && !(e is UnsupportedException));

        // The command code of a frame "{AACC...": -1 when it has none.
        private static int FrameCode(string frame) =>
            frame.Length >= 5 && int.TryParse(frame.Substring(3, 2), System.Globalization.NumberStyles.HexNumber, null,
                                              out int code) ? code : -1;

        // A read: sent again up to Retries times after a lost or damaged reply, each time after
        // the link was settled.
        private T Repeated<T>(Func<T> exchange)
        {
            for (int attempt = 0; ; attempt++)
            {
                try
                {
                    return exchange();
                }
                catch (TarvikException e) when (attempt < Retries && Repeatable(e))
                {
                }
            }
        }

        private int Get(string request, Func<int> send, Func<int> getter,
                        Func<string, UnsupportedException> explain = null) =>
            Repeated(() => Once(request, send, getter, out _, explain));

        private delegate int StatusGetter(out byte address, out byte status);

        // A write answered by a status byte: sent once, ReaderStatusException unless 0.
        private void Write(string request, Func<int> send, StatusGetter getter)
        {
            byte status = 0xFF;
            Once(request, send, () => getter(out _, out status), out _);
            if (status != 0) throw new ReaderStatusException(request, status);
        }

        /// <summary>An exchange of your own, sent once: <paramref name="send"/> sends the request
        /// export named <paramref name="request"/> (<c>() => Native.RequestMobileImage(2)</c>);
        /// its answer is waited for by this reader's rules, and <paramref name="getter"/> (null
        /// for none) copies the reply out inside the same turn. A getter that returns 0 wrote
        /// nothing, which fails the exchange. Returns the getter's result.</summary>
        public int Exchange(string request, Func<int> send, Func<int> getter) => Once(request, send, getter, out _);

        /// <summary>As <see cref="Exchange"/>, for a read: sent again up to <see cref="Retries"/>
        /// times after a lost or damaged reply.</summary>
        public int Read(string request, Func<int> send, Func<int> getter) => Get(request, send, getter);

        private static int Address(string export, int address) => Arguments.Check(export, "address", address);

        // ---- the reader itself ----------------------------------------------------------------

        /// <summary>The firmware version as the reader's maker writes it: the first byte, a
        /// point, the second byte's two BCD digits (0x02 0x15 is "2.15").</summary>
        public string Firmware(int address)
        {
            Address("RequestFirmwareVersion", address);
            byte high = 0xFF, low = 0xFF;
            Get("RequestFirmwareVersion", () => Native.RequestFirmwareVersion(address),
                 () => Native.GetFirmwareVersion(out _, out _, out high, out low));
            return $"{high}.{low:X2}";
        }

        /// <summary>The reader-status reply.</summary>
        public ReaderStatus Status(int address)
        {
            Address("RequestReaderStatus", address);
            byte from = 0xFF, status = 0xFF;
            var data = new byte[2048];
            bool alone = false;
            Get("RequestReaderStatus", () => Native.RequestReaderStatus(address), () =>
            {
                if (Native.GetRequestReaderStatus(out from, out status, data) == 1) return 1;
                // The status alone: any status getter hands it out.
                alone = Native.GetDeleteLastEvent(out from, out status) == 1;
                return alone ? 1 : 0;
            });
            return new ReaderStatus(from, status, alone ? new byte[0] : (IList<byte>)new ArraySegment<byte>(data, 0, 3));
        }

        /// <summary>Sets the clock: hour, minute, second, day, month and the year's last two
        /// digits, each as two BCD digits (<paramref name="binary"/>: plain numbers). The
        /// protocol has no request that reads it back.</summary>
        public void SetClock(int address, DateTime when, bool binary = false)
        {
            Address("SetDateTime", address);
            if (when.Year < 2000 || when.Year > 2099)
                throw new ArgumentOutOfRangeException(nameof(when), when, "the reader's clock holds 2000 to 2099");
            Func<int, int> b = v => binary ? v : (v / 10) << 4 | v % 10;
            Write("SetDateTime",
                   () => Native.SetDateTime(address, b(when.Hour), b(when.Minute), b(when.Second), b(when.Day),
                                            b(when.Month), b(when.Year % 100)),
                   Native.GetSetDateTime);
        }

        /// <summary>Locks the reader.</summary>
        public void Lock(int address)
        {
            Address("LockReader", address);
            Write("LockReader", () => Native.LockReader(address), Native.GetLockReader);
        }

        /// <summary>Unlocks the reader.</summary>
        public void Unlock(int address)
        {
            Address("UnLockReader", address);
            Write("UnLockReader", () => Native.UnLockReader(address), Native.GetUnLockReader);
        }

        /// <summary>Frees the reader (request 22).</summary>
        public void Free(int address)
        {
            Address("FreeReader", address);
            Write("FreeReader", () => Native.FreeReader(address), Native.GetFreeReader);
        }

        /// <summary>Works the first relay (<paramref name="second"/>: the second), for
        /// <paramref name="seconds"/> (0 to 255) when given.</summary>
        public void Relay(int address, int seconds = -1, bool second = false)
        {
            if (seconds < 0 && !second)
            {
                Address("ActiveFirstRelay", address);
                Write("ActiveFirstRelay", () => Native.ActiveFirstRelay(address), Native.GetActiveFirstRelay);
            }
            else if (seconds < 0)
            {
                Address("ActiveSecondRelay", address);
                Write("ActiveSecondRelay", () => Native.ActiveSecondRelay(address), Native.GetActiveSecondRelay);
            }
            else if (!second)
            {
                Address("ActiveFirstRelayWithTimer", address);
                Arguments.Check("ActiveFirstRelayWithTimer", "time", seconds);
                Write("ActiveFirstRelayWithTimer", () => Native.ActiveFirstRelayWithTimer(address, seconds),
                       Native.GetActiveFirstRelayWithTimer);
            }
            else
            {
                Address("ActiveSecondRelayWithTimer", address);
                Arguments.Check("ActiveSecondRelayWithTimer", "time", seconds);
                Write("ActiveSecondRelayWithTimer", () => Native.ActiveSecondRelayWithTimer(address, seconds),
                       Native.GetActiveSecondRelayWithTimer);
            }
        }

        /// <summary>Sounds the buzzer <paramref name="amount"/> (0 to 255) times.</summary>
        public void Buzzer(int address, int amount)
        {
            Address("ActiveBuzzerWithAmount", address);
            Arguments.Check("ActiveBuzzerWithAmount", "amount", amount);
            Write("ActiveBuzzerWithAmount", () => Native.ActiveBuzzerWithAmount(address, amount),
                   Native.GetActiveBuzzerWithAmount);
        }

        /// <summary>Shows an ASCII text of at most 32 characters (padded with spaces).</summary>
        public void Display(int address, string text, int finalByte = 0)
        {
            Address("SendMessageToDisplay", address);
            Arguments.Check("SendMessageToDisplay", "finalByte", finalByte);
            var block = Arguments.Text(text, 32, nameof(text));
            Write("SendMessageToDisplay", () => Native.SendMessageToDisplay(address, block, finalByte),
                   Native.GetSendMessageToDisplay);
        }

        /// <summary>Sets the banner: ASCII, at most 64 characters, padded with spaces.</summary>
        public void Banner(int address, string text)
        {
            Address("SetBanner", address);
            var block = Arguments.Text(text, 64, nameof(text));
            Write("SetBanner", () => Native.SetBanner(address, block), Native.GetSetBanner);
        }

        /// <summary>Restarts the reader.</summary>
        public void Reboot(int address)
        {
            Address("EquipmentReboot", address);
            Write("EquipmentReboot", () => Native.EquipmentReboot(address), Native.GetEquipmentReboot);
        }

        // ---- configuration ----------------------------------------------------------------------

        /// <summary>Configuration bytes 1 to 25 (the reply carries no byte 0).</summary>
        public byte[] Config(int address)
        {
            Address("RequestReaderConfig", address);
            var c = new byte[25];
            for (int i = 0; i < c.Length; i++) c[i] = 0xFF;
            Get("RequestReaderConfig", () => Native.RequestReaderConfig(address),
                 () => Native.GetRequestReaderConfig(out _, out c[0], out c[1], out c[2], out c[3], out c[4], out c[5],
                                                     out c[6], out c[7], out c[8], out c[9], out c[10], out c[11],
                                                     out c[12], out c[13], out c[14], out c[15], out c[16], out c[17],
                                                     out c[18], out c[19], out c[20], out c[21], out c[22], out c[23],
                                                     out c[24]));
            return c;
        }

        /// <summary>Writes configuration bytes 1 to 25 (<paramref name="config"/>, as
        /// <see cref="Config"/> hands them out) with byte 0 <paramref name="byte0"/>.</summary>
        public void SetConfig(int address, byte[] config, int byte0 = 0)
        {
            Address("SetReaderConfig", address);
            Arguments.Check("SetReaderConfig", "config0", byte0);
            if (config == null || config.Length != 25)
                throw new ArgumentException("the configuration is 25 bytes (1 to 25)", nameof(config));
            var c = (byte[])config.Clone();
            Write("SetReaderConfig",
                   () => Native.SetReaderConfig(address, byte0, c[0], c[1], c[2], c[3], c[4], c[5], c[6], c[7], c[8],
                                                c[9], c[10], c[11], c[12], c[13], c[14], c[15], c[16], c[17], c[18],
                                                c[19], c[20], c[21], c[22], c[23], c[24]),
                   Native.GetSetReaderConfig);
        }

        /// <summary>One reader parameter (<paramref name="number"/> 0 to 255): its 16-bit
        /// value.</summary>
        public int Parameter(int address, int number)
        {
            Address("RequestReaderParameter", address);
            Arguments.Check("RequestReaderParameter", "parameter", number);
            byte status = 0xFF;
            uint value = uint.MaxValue;
            Get("RequestReaderParameter", () => Native.RequestReaderParameter(address, number),
                 () => Native.GetRequestReaderParameter(out _, out status, out value));
            if (status != 0) throw new ReaderStatusException("RequestReaderParameter", status);
            return (int)value;
        }

        /// <summary>Sets reader parameter <paramref name="number"/> (0 to 255) to
        /// <paramref name="value"/> (0 to 255).</summary>
        public void SetParameter(int address, int number, int value)
        {
            Address("SetReaderParameter", address);
            Arguments.Check("SetReaderParameter", "parameter", number);
            Arguments.Check("SetReaderParameter", "value", value);
            Write("SetReaderParameter", () => Native.SetReaderParameter(address, number, value),
                   Native.GetSetReaderParameter);
        }

        /// <summary>The seven 16-bit reader parameters.</summary>
        public int[] Parameters(int address)
        {
            Address("RequestReaderParameters", address);
            var p = new uint[7];
            for (int i = 0; i < p.Length; i++) p[i] = uint.MaxValue;
            Get("RequestReaderParameters", () => Native.RequestReaderParameters(address),
                 () => Native.GetRequestReaderParameters(out _, out p[0], out p[1], out p[2], out p[3], out p[4],
                                                         out p[5], out p[6]));
            return Array.ConvertAll(p, v => (int)v);
        }

        // ---- events ----------------------------------------------------------------------------

        /// <summary>The event memory's status.</summary>
        public LogStatus LogStatus(int address)
        {
            Address("RequestLogStatus", address);
            byte from = 0xFF;
            uint a = uint.MaxValue, b = uint.MaxValue;
            Get("RequestLogStatus", () => Native.RequestLogStatus(address), () => Native.GetLogStatus(out from, out a, out b),
                frame => FrameCode(frame) == 4 && frame.Length >= 2 * LogStatusReplyCharacters
                    ? new UnsupportedException($"RequestLogStatus: reader {address} is a mobile reader: it answered " +
                                               "with its image, not a log status", -1)
                    : null);
            return new LogStatus(from, (int)a, (int)b);
        }

        /// <summary>The events held: the event memory's first value.</summary>
        public int EventsHeld(int address) => LogStatus(address).ValueA;

        /// <summary>Deletes every event on the reader.</summary>
        public void ClearEvents(int address)
        {
            Address("DeleteAllEvents", address);
            Write("DeleteAllEvents", () => Native.DeleteAllEvents(address), Native.GetDeleteAllEvents);
        }

        // One page of at most `asked` events; clean as Once says.
        private List<Event> OnePage(int address, int asked, out bool clean)
        {
            var block = new byte[2048];
            block[0] = 0xFF;  // the count byte: 0 once an empty page is written
            byte from = 0xFF;
            int count = 0;
            Once("RequestNumerousEvents", () => Native.RequestNumerousEvents(address, asked), () =>
            {
                count = Native.GetRequestNumerousEvents(out from, block);
                return count > 0 || block[0] == 0 ? 1 : 0;
            }, out clean);
            var page = new List<Event>();
            int events = Math.Min(Math.Min(count, block[0]), Math.Min(asked, Page));
            for (int i = 0; i < events; i++)
            {
                int at = 1 + 8 * i;
                if (block[at] == NoEvent) break;
                page.Add(new Event(from, block[at], block[at + 1] << 8 | block[at + 2],
                                   new ArraySegment<byte>(block, at + 3, 4), block[at + 7]));
            }
            return page;
        }

        // A page that cannot be a late reply, or a failure: one that came with a late reply
        // passed over is not handed out but asked for again (as one attempt of the read).
        private List<Event> CleanPage(int address, int asked)
        {
            for (int attempt = 0; ; attempt++)
            {
                try
                {
                    var page = OnePage(address, asked, out bool clean);
                    if (clean) return page;
                    if (attempt >= Retries)
                        throw new ReplyException("RequestNumerousEvents: a late reply came with the page, which could " +
                                                 "be late itself; not handed out", -1);
                }
                catch (TarvikException e) when (attempt < Retries && Repeatable(e))
                {
                }
            }
        }

        /// <summary>The reader's events, oldest first. Without <paramref name="delete"/> at most
        /// one page (255, or <paramref name="limit"/>) is read and stays on the reader. With it,
        /// every event (or <paramref name="limit"/>) is read page by page; a page is handed out
        /// whole before its delete is sent, which happens when the event after it is asked for
        /// (or the enumeration ends), and removes exactly that page's count. An exception or a
        /// <c>break</c> deletes nothing of the page under way. A page that arrived with a late
        /// reply passed over is not handed out (it could be late itself) but asked for again. A
        /// delete whose reply is lost or damaged is never sent again: the download throws
        /// <see cref="DeleteUnconfirmedException"/> with the page's count. No event is deleted
        /// without having been handed out; an event is handed out twice only when the reply to
        /// its delete was lost, which the download reports as "delete unconfirmed" with the
        /// number of events concerned.</summary>
        public IEnumerable<Event> Events(int address, bool delete = false, int limit = -1)
        {
            Address("RequestNumerousEvents", address);
            if (limit == 0) return new Event[0];
            if (!delete)
                return Repeated(() => OnePage(address, limit < 0 ? Page : Math.Min(limit, Page), out _));
            return Drain(address, limit);
        }

        private IEnumerable<Event> Drain(int address, int limit)
        {
            lock (Turn)
            {
                Select();
                if (!settledSinceOpen) Settle();
            }
            int handed = 0;
            while (limit < 0 || handed < limit)
            {
                int asked = limit < 0 ? Page : Math.Min(Page, limit - handed);
                var page = CleanPage(address, asked);
                if (page.Count == 0) yield break;
                foreach (var e in page) yield return e;
                handed += page.Count;
                DeletePage(address, page.Count);
            }
        }

        private void DeletePage(int address, int count)
        {
            try
            {
                Write("DeleteNumerousEvents", () => Native.DeleteNumerousEvents(address, count),
                       Native.GetDeleteNumerousEvents);
            }
            catch (ReaderStatusException)
            {
                throw;  // refused: nothing was deleted
            }
            catch (ReaderErrorException)
            {
                throw;  // refused with the error reply
            }
            catch (TransportException e) when (!e.RequestSent)
            {
                throw;  // it did not go out
            }
            catch (TarvikException e)
            {
                throw new DeleteUnconfirmedException(count, e);
            }
        }

        // ---- users, templates and cards ----------------------------------------------------------

        /// <summary>Adds (or replaces) a user: code 0 to 65535, an ASCII name of at most 16
        /// characters (padded with spaces), 20 hexadecimal digits of identifier, four attribute
        /// bytes, and optionally a finger's two 404-byte templates.</summary>
        public void AddUser(int address, int code, string name = "", string identifier = "00000000000000000000",
                            byte[] attributes = null, byte[] template1 = null, byte[] template2 = null)
        {
            Address("AddUser", address);
            Arguments.Check("AddUser", "userCode", code);
            var id = IdentifierText(identifier);
            var a = Arguments.Block(attributes, 4, nameof(attributes));
            var block = Arguments.Text(name, 16, nameof(name));
            if ((template1 == null) != (template2 == null))
                throw new ArgumentException("a finger has two templates, or none", nameof(template2));
            int mode = template1 == null ? 0 : 1;
            var one = template1 == null ? new byte[TemplateBytes] : Arguments.Template(template1, nameof(template1));
            var two = template2 == null ? new byte[TemplateBytes] : Arguments.Template(template2, nameof(template2));
            Write("AddUser", () => Native.AddUser(address, mode, code, a[0], a[1], a[2], a[3], id, block, one, two),
                   Native.GetAddUser);
        }

        private static byte[] IdentifierText(string identifier)
        {
            var id = (identifier ?? "").ToUpperInvariant();
            if (id.Length != 20 || id.Trim("0123456789ABCDEF".ToCharArray()).Length != 0)
                throw new ArgumentException("the identifier is 20 hexadecimal digits", nameof(identifier));
            return Encoding.ASCII.GetBytes(id);
        }

        /// <summary>The user <paramref name="code"/>, or null when the reader has none.</summary>
        public User ReadUser(int address, int code)
        {
            Address("ReadDataUser", address);
            Arguments.Check("ReadDataUser", "userCode", code);
            byte status = 0xFF, a1 = 0xFF, a2 = 0xFF, a3 = 0xFF, a4 = 0xFF;
            uint got = uint.MaxValue;
            var field = new byte[20];
            var name = new byte[16];
            Get("ReadDataUser", () => Native.ReadDataUser(address, code),
                 () => Native.GetReadDataUser(out _, out status, out got, out a1, out a2, out a3, out a4, field, name));
            if (status == 1) return null;
            if (status != 0) throw new ReaderStatusException("ReadDataUser", status);
            var id = new StringBuilder();
            foreach (byte c in field) id.Append(c < 10 ? (char)('0' + c) : (char)c);
            return new User((int)got, new[] { a1, a2, a3, a4 }, id.ToString(), Encoding.ASCII.GetString(name));
        }

        /// <summary>The users with codes <paramref name="first"/> to <paramref name="last"/>, one
        /// request each.</summary>
        public IEnumerable<User> Users(int address, int first = 0, int last = 65535)
        {
            if (first < 0 || first > last || last > 65535)
                throw new ArgumentOutOfRangeException(nameof(first), "user codes are 0 to 65535, first before last");
            Address("ReadDataUser", address);
            return UsersFrom(address, first, last);
        }

        private IEnumerable<User> UsersFrom(int address, int first, int last)
        {
            for (int code = first; code <= last; code++)
            {
                var user = ReadUser(address, code);
                if (user != null) yield return user;
            }
        }

        /// <summary>Deletes the user <paramref name="code"/> (<paramref name="selector"/> 0 to 255
        /// as the reader defines it).</summary>
        public void DeleteUser(int address, int code, int selector = 0)
        {
            Address("DeleteUser", address);
            Arguments.Check("DeleteUser", "userCode", code);
            Arguments.Check("DeleteUser", "selector", selector);
            Write("DeleteUser", () => Native.DeleteUser(address, selector, code), Native.GetDeleteUser);
        }

        /// <summary>The two templates of user <paramref name="code"/>.</summary>
        public Pattern Template(int address, int code)
        {
            Address("RequestPattern", address);
            Arguments.Check("RequestPattern", "userCode", code);
            byte status = 0xFF;
            uint got = uint.MaxValue;
            var header = new byte[22];
            var trailer = new byte[8];
            var one = new byte[TemplateBytes];
            var two = new byte[TemplateBytes];
            Get("RequestPattern", () => Native.RequestPattern(address, code),
                 () => Native.GetRequestPattern(out _, out status, out _, out got, header, one, two, trailer));
            if (status != 0) throw new ReaderStatusException("RequestPattern", status);
            return new Pattern((int)got, one, two);
        }

        /// <summary>Stores two 404-byte templates under user <paramref name="code"/> (0 to
        /// 99999).</summary>
        public void RecordTemplate(int address, int code, byte[] template1, byte[] template2)
        {
            Address("RecordPattern", address);
            Arguments.Check("RecordPattern", "userCode", code);
            var one = Arguments.Template(template1, nameof(template1));
            var two = Arguments.Template(template2, nameof(template2));
            Write("RecordPattern", () => Native.RecordPattern(address, code, one, two), Native.GetRecordPattern);
        }

        /// <summary>Adds card <paramref name="number"/> (0 to 65535) of <paramref name="kind"/>
        /// (0 to 255).</summary>
        public void AddCard(int address, int number, int kind = 0)
        {
            Address("AddCard", address);
            Arguments.Check("AddCard", "cardNumber", number);
            Arguments.Check("AddCard", "kind", kind);
            Write("AddCard", () => Native.AddCard(address, number, kind), Native.GetAddCard);
        }

        /// <summary>Deletes card <paramref name="number"/>.</summary>
        public void DeleteCard(int address, int number)
        {
            Address("DeleteCard", address);
            Arguments.Check("DeleteCard", "cardNumber", number);
            Write("DeleteCard", () => Native.DeleteCard(address, number), Native.GetDeleteCard);
        }

        // ---- mobile readers ----------------------------------------------------------------------

        /// <summary>The mobile reader's 78000-byte fingerprint image.</summary>
        public byte[] Image(int address)
        {
            Address("RequestMobileImage", address);
            var picture = new byte[78000];
            byte status = 0xFF;
            // A reader that keeps no images answers with its log status, which does not read as one.
            Get("RequestMobileImage", () => Native.RequestMobileImage(address),
                () => Native.GetRequestMobileImage(out _, out status, out _, out _, out _, picture),
                frame => FrameCode(frame) == 4 && frame.Length < ImageReplyCharacters
                    ? new UnsupportedException($"RequestMobileImage: reader {address} keeps no images: it answered " +
                                               "with its log status", -1)
                    : null);
            if (status != 0) throw new ReaderStatusException("RequestMobileImage", status);
            return picture;
        }

        /// <summary>Text that the library owns, as a string.</summary>
        public static string Text(IntPtr text) => Marshal.PtrToStringAnsi(text) ?? "";
    }
}

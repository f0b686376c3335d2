// Server mode, where readers connect to the host and push identification
// requests that the host answers, and the host's own scanner and
// identification database, through the SDK that the library loads at run
// time. Both take the readers' lock where the library holds shared state.
using System;
using System.Collections.Generic;
using System.Diagnostics;
using System.Text.RegularExpressions;
using System.Threading;

namespace Tarvik
{
    /// <summary>An identification request that a reader pushed to the server.</summary>
    public sealed class MatchRequest
    {
        private readonly byte[] template;

        /// <summary>A pushed request.</summary>
        public MatchRequest(int address, int user, int finger, int sample, int time, string remote, byte[] template,
                            string text)
        {
            Address = address;
            User = user;
            Finger = finger;
            Sample = sample;
            Time = time;
            Remote = remote;
            this.template = (byte[])template.Clone();
            Text = text;
        }

        /// <summary>The reader's address.</summary>
        public int Address { get; }
        /// <summary>The user code the reader sent (0 when it sends none).</summary>
        public int User { get; }
        /// <summary>The finger ID the reader sent (0 when it sends none).</summary>
        public int Finger { get; }
        /// <summary>The sample number the reader sent (0 when it sends none).</summary>
        public int Sample { get; }
        /// <summary>How long the host's search took, in milliseconds (0 when none ran).</summary>
        public int Time { get; }
        /// <summary>The reader's IP address as text.</summary>
        public string Remote { get; }
        /// <summary>The 404-byte template (a copy).</summary>
        public byte[] Template => (byte[])template.Clone();
        /// <summary>The request's text (at most 16 characters).</summary>
        public string Text { get; }
    }

    /// <summary>The library's listening server, one per process. Requests that the library
    /// identifies on the host itself (with the SDK's database loaded) are answered there and
    /// never reach <see cref="NextRequest"/>.
    /// <code>
    /// using (var server = new Server(3101))
    ///     foreach (var request in server.Requests())
    ///         server.Answer(request, "WELCOME");
    /// </code></summary>
    public sealed class Server : IDisposable
    {
        private const int MatchTextBytes = 16;
        private static Server current;
        private bool listening;

        static Server()
        {
            NativeResolver.Register();
        }

        /// <summary>Listens on <paramref name="port"/> (0 to 65535);
        /// <see cref="TransportException"/> when the port cannot be opened or a server of this
        /// process listens already.</summary>
        public Server(int port)
        {
            Arguments.Check("StartServerListen", "port", port);
            lock (Reader.Turn)
            {
                if (current != null)
                    throw new TransportException($"the library has one server, and it listens on port {current.Port}");
                if (Native.StartServerListen(port) != 1) throw new TransportException($"cannot listen on port {port}");
                current = this;
                listening = true;
            }
            Port = port;
        }

        /// <summary>The port listened on.</summary>
        public int Port { get; }

        /// <summary>Stops listening and closes every reader's connection.</summary>
        public void Stop()
        {
            lock (Reader.Turn)
            {
                if (!listening) return;
                listening = false;
                current = null;
                Native.StopServerListen();
            }
        }

        /// <summary>Stops listening.</summary>
        public void Dispose() => Stop();

        /// <summary>The oldest identification request waiting, or null when none came within
        /// <paramref name="timeoutMs"/> (-1: wait on) or the server stopped.</summary>
        public MatchRequest NextRequest(int timeoutMs = -1)
        {
            var clock = Stopwatch.StartNew();
            while (listening)
            {
                lock (Reader.Turn)
                {
                    if (listening && Native.MatchReady() == 1)
                    {
                        byte address = 0xFF;
                        int user = -1, finger = -1, sample = -1, time = -1;
                        var remote = new byte[MatchTextBytes];
                        var template = new byte[Reader.TemplateBytes];
                        var text = new byte[MatchTextBytes];
                        if (Native.GetMatchData(out address, out user, out finger, out sample, out time, remote, template,
                                                text) == 1)
                            return new MatchRequest(address, user, finger, sample, time, Arguments.Latin1(remote), template,
                                                    Arguments.Latin1(text));
                    }
                }
                if (timeoutMs >= 0 && clock.ElapsedMilliseconds > timeoutMs) return null;
                Thread.Sleep(2);
            }
            return null;
        }

        /// <summary>The identification requests as they come, until the server stops (or none
        /// came within <paramref name="timeoutMs"/>).</summary>
        public IEnumerable<MatchRequest> Requests(int timeoutMs = -1)
        {
            while (true)
            {
                var request = NextRequest(timeoutMs);
                if (request == null) yield break;
                yield return request;
            }
        }

        /// <summary>Answers the request last handed out: an ASCII text of at most 32 characters
        /// (padded with spaces) for the reader's display, and the display command's final byte.
        /// False when the request was withdrawn (its reader hung up, or the server stopped).</summary>
        public bool Answer(MatchRequest request, string text, int finalByte = 0)
        {
            if (request == null) throw new ArgumentNullException(nameof(request));
            return Answer(request.Address, text, finalByte);
        }

        /// <summary>Answers the request last handed out, from the reader at
        /// <paramref name="address"/>.</summary>
        public bool Answer(int address, string text, int finalByte = 0)
        {
            Arguments.Check("SendMatchReply", "address", address);
            Arguments.Check("SendMatchReply", "finalByte", finalByte);
            var block = Arguments.Text(text, 32, nameof(text));
            lock (Reader.Turn)
                return Native.SendMatchReply(address, block, finalByte) == 1;
        }
    }

    /// <summary>The fingerprint SDK is missing, or the scanner work failed; <see cref="TarvikException.Code"/>
    /// is the export's result.</summary>
    public class BiometricsException : TarvikException
    {
        /// <summary>A failure with its message and the export's result.</summary>
        public BiometricsException(string message, int result = 0) : base(message, result) { }
    }

    /// <summary>One sample of the identification database.</summary>
    public sealed class Sample
    {
        /// <summary>A sample.</summary>
        public Sample(int user, int finger, int number)
        {
            User = user;
            Finger = finger;
            Number = number;
        }

        /// <summary>The user code.</summary>
        public int User { get; }
        /// <summary>The finger ID.</summary>
        public int Finger { get; }
        /// <summary>The sample number.</summary>
        public int Number { get; }
    }

    /// <summary>A finger enrolled on the host's scanner.</summary>
    public sealed class Enrolment
    {
        private readonly byte[] template1, template2;

        /// <summary>An enrolment.</summary>
        public Enrolment(int user, byte[] template1, byte[] template2, IList<Sample> samples)
        {
            User = user;
            this.template1 = (byte[])template1.Clone();
            this.template2 = (byte[])template2.Clone();
            Samples = Array.AsReadOnly(new List<Sample>(samples).ToArray());
        }

        /// <summary>The user code.</summary>
        public int User { get; }
        /// <summary>The first 404-byte template (a copy).</summary>
        public byte[] Template1 => (byte[])template1.Clone();
        /// <summary>The second 404-byte template (a copy).</summary>
        public byte[] Template2 => (byte[])template2.Clone();
        /// <summary>The samples added to the identification database.</summary>
        public IReadOnlyList<Sample> Samples { get; }
    }

    /// <summary>The host's scanner and identification database. Methods that wait for a finger
    /// block until it is placed (or the SDK gives up); they hold no lock of the binding's while
    /// they wait, so readers can be served meanwhile from other threads.</summary>
    public static class Biometrics
    {
        /// <summary>The bytes of a sample text.</summary>
        public const int SampleTextBytes = 4096;
        private static readonly Regex sample =
            new Regex(@"ID:\[(\d+)\]\s*FPID:\[(\d+)\]\s*Sample\s*Number:\[(\d+)\]");

        static Biometrics()
        {
            NativeResolver.Register();
        }

        /// <summary>The (user, finger, sample) entries of a sample text.</summary>
        public static IReadOnlyList<Sample> Samples(string text)
        {
            var samples = new List<Sample>();
            foreach (Match m in sample.Matches(text ?? ""))
                samples.Add(new Sample(int.Parse(m.Groups[1].Value), int.Parse(m.Groups[2].Value),
                                       int.Parse(m.Groups[3].Value)));
            return samples.AsReadOnly();
        }

        /// <summary>True when a scanner is attached and opens.</summary>
        public static bool Scanner() => Native.VerifyHamster() == 1;

        /// <summary>Enrols a finger on the scanner and adds it to the identification database
        /// under <paramref name="user"/> (0 to 2^31-1).</summary>
        public static Enrolment Enrol(int user)
        {
            if (user < 0) throw new ArgumentOutOfRangeException(nameof(user), user, "user codes are not negative");
            var text = new byte[SampleTextBytes];
            var one = new byte[Reader.TemplateBytes];
            var two = new byte[Reader.TemplateBytes];
            int result = Native.RegisterUserInHamsterFingkey(user, text, one, two);
            if (result != 1) throw new BiometricsException("the enrolment failed", result);
            return new Enrolment(user, one, two, new List<Sample>(Samples(Arguments.Latin1(text))));
        }

        /// <summary>Captures a finger without storing it: its two 404-byte templates.</summary>
        public static byte[][] Capture()
        {
            var one = new byte[Reader.TemplateBytes];
            var two = new byte[Reader.TemplateBytes];
            int result = Native.GetTemplate2040ByHamster(one, two);
            if (result != 1) throw new BiometricsException("the capture failed", result);
            return new[] { one, two };
        }

        /// <summary>Adds one or two 404-byte templates under <paramref name="user"/>: the samples
        /// added.</summary>
        public static IReadOnlyList<Sample> Add(int user, byte[] template1, byte[] template2 = null)
        {
            var one = Arguments.Template(template1, nameof(template1));
            var text = new byte[SampleTextBytes];
            int result = template2 == null
                ? Native.ExportTemplateToIndexSearchDB(one, user, text)
                : Native.Export2TemplateToIndexSearchDB(one, Arguments.Template(template2, nameof(template2)), user, text);
            if (result != 1) throw new BiometricsException("the templates were not added", result);
            return Samples(Arguments.Latin1(text));
        }

        /// <summary>The number of samples in the identification database.</summary>
        public static int Count()
        {
            uint count = uint.MaxValue;
            if (Native.GetDataCountFromIndexSearchDB(out count) != 1)
                throw new BiometricsException("the database cannot be counted (no SDK?)");
            return (int)count;
        }

        /// <summary>Loads the identification database from a file; it replaces the one in
        /// use.</summary>
        public static void Load(string path)
        {
            if (Native.LoadHamsterFingKeyDataBase(path) != 1) throw new BiometricsException($"cannot load the database {path}");
        }

        /// <summary>Saves the identification database to a file.</summary>
        public static void Save(string path)
        {
            if (Native.SaveHamsterFingKeyDataBase(path) != 1)
                throw new BiometricsException($"cannot save the database to {path}");
        }

        /// <summary>Empties the identification database.</summary>
        public static void Clear()
        {
            if (Native.ClearLoadedFingKeyDataBase() != 1) throw new BiometricsException("cannot clear the database (no SDK?)");
        }

        /// <summary>Removes every sample of <paramref name="user"/>.</summary>
        public static void Remove(int user)
        {
            if (Native.RemoveUserFromIndexSearchDB(user) != 1) throw new BiometricsException($"user {user} was not removed");
        }

        /// <summary>The security level of identifications on the host (the SDK's scale, 5 at
        /// load).</summary>
        public static void SetSecurityLevel(int level)
        {
            lock (Reader.Turn)
                Native.SetTxQuality(level);
        }
    }
}

// The C# binding against the reader emulator over TCP and a pty, and the
// substitute SDK. Exit code 0 when all hold.
//   mono BindingTest.exe PORT_A PORT_B PORT_LOSSY EMULATOR CHECK_DOWNLOAD CSPROJ
// A: readers 1 and 2 (2 mobile) with 3 events; B: reader 1 with 9 events;
// LOSSY: reader 1 with 600 events that drops every fourth reply. The test
// starts emulators of its own for late replies, the error reply, the
// downloads under faults (checked by CHECK_DOWNLOAD) and the pushed request.
using System;
using System.Collections.Generic;
using System.Diagnostics;
using System.IO;
using System.Net;
using System.Net.Sockets;
using System.Text.RegularExpressions;
using System.Threading;
using Tarvik;

static class BindingTest
{
    static int failures;
    static string emulatorPath, checker, work;

    static void Check(bool ok, string what)
    {
        Console.WriteLine($"{(ok ? "ok" : "FAILED")}: {what}");
        if (!ok) failures++;
    }

    static bool Throws<T>(Action action) where T : Exception => Caught<T>(action) != null;

    static T Caught<T>(Action action) where T : Exception
    {
        try { action(); } catch (T e) { return e; }
        return null;
    }

    // A group of checks; an exception fails it, and the next group runs.
    static void Section(string name, Action checks)
    {
        try { checks(); }
        catch (Exception e) { Check(false, $"{name}: {e.GetType().Name}: {e.Message}"); }
    }

    static int Count(IEnumerable<Event> events)
    {
        int n = 0;
        foreach (var e in events) n++;
        return n;
    }

    // An emulator of the test's own, on TCP or a pty; with -v it logs the frames it gets.
    sealed class Emulator : IDisposable
    {
        readonly Process process;
        readonly List<string> log = new List<string>();
        public int Port;
        public string Serial;

        public Emulator(params string[] arguments)
        {
            string line = string.Join(" ", arguments);
            bool verbose = Array.IndexOf(arguments, "-v") >= 0;
            process = Process.Start(new ProcessStartInfo(emulatorPath, line)
                                    { RedirectStandardOutput = true, RedirectStandardError = verbose,
                                      UseShellExecute = false });
            if (verbose)
            {
                process.ErrorDataReceived += (sender, said) => { lock (log) if (said.Data != null) log.Add(said.Data); };
                process.BeginErrorReadLine();
            }
            bool tcp = line.Contains("--tcp"), pty = line.Contains("--pty");
            while ((tcp && Port == 0) || (pty && Serial == null))
            {
                string said = process.StandardOutput.ReadLine();
                if (said == null) throw new Exception("the emulator did not start: " + line);
                if (said.StartsWith("tcp ")) Port = int.Parse(said.Substring(said.LastIndexOf(':') + 1));
                if (said.StartsWith("serial ")) Serial = said.Substring(7);
            }
        }

        // The requests received so far (with -v).
        public List<string> Received
        {
            get { lock (log) return log.FindAll(said => said.StartsWith("<- ")); }
        }

        bool stopped;

        public void Dispose()
        {
            lock (this)
            {
                if (stopped) return;
                stopped = true;
                if (!process.HasExited) process.Kill();
                process.WaitForExit();
                process.Dispose();
            }
        }
    }

    static string Run(string program, string arguments, out int exit)
    {
        using (var p = Process.Start(new ProcessStartInfo(program, arguments)
                                     { RedirectStandardOutput = true, RedirectStandardError = true, UseShellExecute = false }))
        {
            var error = p.StandardError.ReadToEndAsync();
            string output = p.StandardOutput.ReadToEnd();
            p.WaitForExit();
            exit = p.ExitCode;
            return (output + error.Result).Trim();
        }
    }

    // Downloads with deletion, run after run until one ends with the reader empty, every
    // event handed out written as a line; the checker holds the lines against the reader's
    // memory, admitting the events of the pages whose delete went unconfirmed.
    static void Proof(string label, bool serial, int replyTimeoutMs, string expected, params string[] fault)
    {
        var arguments = new List<string> { serial ? "--pty" : "--tcp 0", "--events 3000" };
        arguments.AddRange(fault);
        string got = Path.Combine(work, label.Replace(' ', '-') + ".csv");
        int runs = 0, failed = 0, unconfirmed = 0;
        bool empty = false;
        var clock = Stopwatch.StartNew();
        using (var emulator = new Emulator(arguments.ToArray()))
        using (var reader = serial ? Reader.Serial(emulator.Serial, 115200) : Reader.Tcp("127.0.0.1", emulator.Port))
        using (var lines = new StreamWriter(got) { AutoFlush = true })
        {
            reader.ReplyTimeoutMs = replyTimeoutMs;
            reader.Retries = 3;
            while (!empty && runs < 40)
            {
                runs++;
                try
                {
                    foreach (var e in reader.Events(1, true)) lines.WriteLine(e);
                    empty = true;
                }
                catch (DeleteUnconfirmedException e)
                {
                    unconfirmed += e.Count;
                    failed++;
                }
                catch (TarvikException)
                {
                    failed++;
                }
            }
        }
        string verdict = Run("python3", $"{checker} {expected} {got} --admitted {unconfirmed}", out int exit);
        Check(empty && exit == 0, $"download under {label}: {runs} runs, {failed} failed, {unconfirmed} events " +
                                  $"unconfirmed, {clock.ElapsedMilliseconds} ms; {verdict}");
    }

    static int Main(string[] args)
    {
        int portA = int.Parse(args[0]), portB = int.Parse(args[1]), portLossy = int.Parse(args[2]);
        emulatorPath = args[3];
        checker = args[4];
        string project = args[5];
        work = Path.Combine(Path.GetTempPath(), "tarvik-csharp-" + Process.GetCurrentProcess().Id);
        Directory.CreateDirectory(work);
        try
        {
            Section("readers", () => Readers(portA, portB));
            Section("lost replies", () => Lossy(portLossy));
            Section("late replies", LateReplies);
            Section("downloads", Downloads);
            Section("server and biometrics", ServerAndBiometrics);
            var version = Regex.Match(File.ReadAllText(project), "<Version>(.*)</Version>").Groups[1].Value;
            Check(version == Native.Version, $"the package's version {version} is the library's");
        }
        finally
        {
            Directory.Delete(work, true);
        }
        return failures == 0 ? 0 : 1;
    }

    static void Readers(int portA, int portB)
    {
        using (var reader = Reader.Tcp("127.0.0.1", portA))
        using (var other = Reader.Tcp("127.0.0.1", portB))
        {
            Check(Count(reader.Events(1)) == 3 && Count(other.Events(1)) == 9, "each reader object reads its own reader");
            Check(reader.Firmware(1) == "2.15", "the firmware version reads 2.15");
            reader.AddUser(1, 4712, "CSHARP", "0123456789abcdef0a1b");
            var user = reader.ReadUser(1, 4712);
            Check(user != null && user.Name == "CSHARP          " && user.Identifier == "0123456789ABCDEF0A1B",
                  "a user added, read back with its name padded to 16");
            reader.SetClock(1, new DateTime(2026, 12, 24, 17, 5, 9));
            reader.Display(1, "ABC");
            Check(Reader.Text(Native.GetTransBf()).StartsWith("[0154414243202020"),
                  "a 3-character text goes out padded with spaces to 32");

            var image = new byte[78000];
            byte status = 0xFF;
            uint number = uint.MaxValue;
            Check(reader.Exchange("RequestMobileImage", () => Native.RequestMobileImage(2),
                                  () => Native.GetRequestMobileImage(out _, out status, out number, out _, out _, image)) == 1
                  && status == 0 && reader.Image(2).Length == 78000,
                  "the image read, scalar outputs as out parameters");

            // Threads on both readers take turns.
            int wrong = 0;
            var threads = new List<Thread>();
            foreach (var pair in new[] { Tuple.Create(reader, 3), Tuple.Create(other, 9) })
            {
                var t = new Thread(() =>
                {
                    for (int i = 0; i < 20; i++)
                        if (pair.Item1.EventsHeld(1) != pair.Item2) Interlocked.Increment(ref wrong);
                });
                t.Start();
                threads.Add(t);
            }
            foreach (var t in threads) t.Join();
            Check(wrong == 0, "threads on two readers take turns");

            // Each reader answers 04 in the layout of its kind, which the other request cannot read.
            reader.ReplyTimeoutMs = 300;
            reader.Retries = 2;
            Check(Throws<UnsupportedException>(() => reader.EventsHeld(2)) &&
                  Throws<UnsupportedException>(() => reader.Image(1)) && reader.Firmware(1) == "2.15",
                  "a log status from a mobile reader and an image from a plain one are unsupported, and the next " +
                  "exchange works");

            // Every range of the table, one past each end, and a block too long.
            string sent = Reader.Text(Native.GetTransBf());
            bool all = true;
            foreach (var range in Native.Ranges)
            {
                var parts = range.Key.Split('.');
                all &= Throws<ArgumentOutOfRangeException>(() => Arguments.Check(parts[0], parts[1], range.Value[0] - 1));
                all &= Throws<ArgumentOutOfRangeException>(() => Arguments.Check(parts[0], parts[1], range.Value[1] + 1));
                all &= Arguments.Check(parts[0], parts[1], range.Value[1]) == range.Value[1];
            }
            all &= Throws<ArgumentOutOfRangeException>(() => reader.AddUser(1, 70000));
            all &= Throws<ArgumentOutOfRangeException>(() => reader.AddUser(1, -1));
            all &= Throws<ArgumentOutOfRangeException>(() => reader.Relay(1, 300));
            all &= Throws<ArgumentOutOfRangeException>(() => Count(reader.Events(300)));
            all &= Throws<ArgumentOutOfRangeException>(() => reader.SetParameter(1, 3, 256));
            all &= Throws<ArgumentException>(() => reader.AddUser(1, 1, new string('N', 17)));
            all &= Throws<ArgumentException>(() => reader.Display(1, "caf\u00e9"));
            all &= Throws<ArgumentException>(() => reader.AddUser(1, 1, "", "12345"));
            all &= Throws<ArgumentException>(() => reader.SetConfig(1, new byte[24]));
            all &= Throws<ArgumentException>(() => reader.RecordTemplate(1, 1, new byte[403], new byte[404]));
            all &= Throws<ArgumentOutOfRangeException>(() => Reader.Serial("/dev/null", 12345));
            all &= Throws<ArgumentException>(() => reader.Exchange("GetFirmwareVersion", () => 1, null));
            Check(all && Reader.Text(Native.GetTransBf()) == sent, "arguments out of range refused before anything is sent");
        }

        // What the reader keeps, written and read back (on a reader of its own: the other
        // bindings' tests use A's events).
        using (var emulator = new Emulator("--tcp 0", "--events 3"))
        using (var reader = Reader.Tcp("127.0.0.1", emulator.Port))
        {
            var config = new byte[25];
            for (int i = 0; i < config.Length; i++) config[i] = (byte)(i + 1);
            reader.SetConfig(1, config);
            reader.SetParameter(1, 3, 77);
            var one = new byte[404];
            var two = new byte[404];
            one[0] = 0x11;
            two[403] = 0x22;
            reader.RecordTemplate(1, 4712, one, two);
            var pattern = reader.Template(1, 4712);
            reader.Lock(1);
            int locked = reader.Status(1).Status;
            reader.Unlock(1);
            var before = reader.ReadUser(1, 4712);
            reader.DeleteUser(1, 4712);
            reader.ClearEvents(1);
            Check(Convert.ToBase64String(reader.Config(1)) == Convert.ToBase64String(config) &&
                  reader.Parameter(1, 3) == 77 && pattern.Template1[0] == 0x11 && pattern.Template2[403] == 0x22 &&
                  locked == 1 && reader.Status(1).Status == 0 && before != null && reader.ReadUser(1, 4712) == null &&
                  reader.EventsHeld(1) == 0,
                  "configuration, parameter, templates, lock, user deleted and events cleared, each read back");
        }

        var refused = Caught<TransportException>(() => Reader.Tcp("127.0.0.1", 1, -1, 2000));
        Check(refused != null && refused.ErrorNumber == 111, "a refused connection throws with the system's error number");

        // A reader that goes away while a reply is awaited: reported as the loss it is, not as a
        // time-out, and again by the next exchange.
        Reader gone;
        using (var emulator = new Emulator("--tcp 0", "--delay-ms 300"))
        {
            gone = Reader.Tcp("127.0.0.1", emulator.Port);
            gone.ReplyTimeoutMs = 10000;
            var waiting = new Thread(() => { Thread.Sleep(100); emulator.Dispose(); });
            waiting.Start();
            var lost = Caught<TarvikException>(() => gone.Firmware(1));
            waiting.Join();
            Check(lost is TransportException && ((TransportException)lost).RequestSent &&
                  Throws<TransportException>(() => gone.Firmware(1)),
                  "a connection lost while a reply is awaited fails the exchange as lost");
        }
        gone.Dispose();
    }

    static void Lossy(int portLossy)
    {
        using (var lossy = Reader.Tcp("127.0.0.1", portLossy))
        {
            lossy.ReplyTimeoutMs = 300;
            lossy.Retries = 3;
            foreach (var e in lossy.Events(1, true)) break;
            var seen = new HashSet<string>();
            for (int round = 0; round < 20; round++)
            {
                try
                {
                    foreach (var e in lossy.Events(1, true))
                        seen.Add($"{e.Type} {e.User} {string.Join(",", e.Info)} {e.Extra}");
                    break;
                }
                catch (ReplyTimeoutException) { }  // a delete's reply was lost: download again
            }
            Check(seen.Count == 600 && lossy.EventsHeld(1) == 0, "no event lost to lost replies or a break");
        }
    }

    static void LateReplies()
    {
        // A reader slower than the time-out answers while the link settles after it: each reply
        // is taken as its request's own, the request sent once, a delete confirmed, and one
        // download hands every event out once.
        using (var emulator = new Emulator("--tcp 0", "--events 600", "--delay-ms 210", "-v"))
        using (var reader = Reader.Tcp("127.0.0.1", emulator.Port))
        {
            reader.ReplyTimeoutMs = 150;
            reader.Retries = 2;
            string firmware = reader.Firmware(1);
            reader.Display(1, "SLOW");
            int sent = emulator.Received.Count;
            Check(firmware == "2.15" && sent == 2, $"a read and a write answered after the time-out are served, each " +
                                                   $"sent once ({sent} requests)");

            reader.Retries = 0;
            string expected = Path.Combine(work, "slow-expected.csv"), got = Path.Combine(work, "slow.csv");
            File.WriteAllText(expected, Run(emulatorPath, "--events 600 --list-events", out _) + "\n");
            var clock = Stopwatch.StartNew();
            var failure = Caught<TarvikException>(() =>
            {
                using (var lines = new StreamWriter(got) { AutoFlush = true })
                    foreach (var e in reader.Events(1, true)) lines.WriteLine(e);
            });
            long took = clock.ElapsedMilliseconds;
            string verdict = Run("python3", $"{checker} {expected} {got} --admitted 0", out int exit);
            Check(failure == null && exit == 0 && reader.EventsHeld(1) == 0,
                  $"a download from a reader slower than the time-out hands out all its events once, in one run " +
                  $"({took} ms){(failure == null ? "" : ": " + failure.Message)}; {verdict}");
        }

        // A late reply of another code since the request went out, before its time-out or while
        // the link settles after it: the request's own reply, coming then, could be a late one
        // too, and is dropped with it.
        foreach (var fault in new[] { new[] { "--delay-ms 100" }, new[] { "--late-every 2", "--late-ms 250" } })
        {
            var arguments = new List<string> { "--tcp 0" };
            arguments.AddRange(fault);
            using (var emulator = new Emulator(arguments.ToArray()))
            using (var reader = Reader.Tcp("127.0.0.1", emulator.Port))
            {
                reader.ReplyTimeoutMs = 150;
                reader.Firmware(1);
                lock (Reader.Turn) Native.RequestLogStatus(1);  // the reader's link is the active one
                var late = Caught<ReplyTimeoutException>(() => reader.Firmware(1));
                Check(late != null && late.Message.StartsWith("RequestFirmwareVersion: no reply within 150 ms") &&
                      late.Message.Contains("passed over: 04") && reader.Firmware(1) == "2.15",
                      $"a late reply of another code ({string.Join(" ", fault)}) fails the exchange" +
                      (late == null ? "" : $": {late.Message}"));
            }
        }

        // A reply to a request sent outside the reader (another program's, or one given up)
        // arrives while the reader waits for its own.
        using (var emulator = new Emulator("--tcp 0", "--address 1 --address 2 --mobile 2", "--events 600", "--delay-ms 150"))
        using (var reader = Reader.Tcp("127.0.0.1", emulator.Port))
        {
            reader.ReplyTimeoutMs = 400;
            Action stray = () =>
            {
                lock (Reader.Turn) Native.RequestLogStatus(1);  // the reader's link is the active one
            };
            reader.Firmware(1);
            stray();
            Check(reader.Firmware(1) == "2.15", "a late reply of another code is passed over");

            // A late status reply (06) of the mobile reader takes the image request's mode flag.
            reader.Firmware(1);  // settles the link after the reply passed over
            lock (Reader.Turn) Native.DeleteAllMobileImages(2);
            var mode = Caught<ReplyException>(() => reader.Image(2));
            Check(mode != null && mode.Code == 6 && mode.Message.Contains("mode flag"),
                  "a late reply of a code the request's mode flag chooses fails the exchange");

            int handed = 0;
            reader.Firmware(1);
            stray();
            var late = Caught<ReplyException>(() => { foreach (var e in reader.Events(1, true)) handed++; });
            reader.Retries = 1;
            reader.Firmware(1);
            stray();
            int second = Count(reader.Events(1, true, 255));
            Check(late != null && handed == 0 && second == 255 && reader.EventsHeld(1) == 600 - 255,
                  "a page that came with a late reply is not handed out, nor deleted, but asked for again");
        }

        // The reader's error reply carries its error code, also when it comes after the time-out.
        foreach (var delay in new[] { "--delay-ms 0", "--delay-ms 210" })
        {
            using (var emulator = new Emulator("--tcp 0", "--unknown 40", delay))
            using (var reader = Reader.Tcp("127.0.0.1", emulator.Port))
            {
                reader.ReplyTimeoutMs = 150;
                reader.Retries = 2;
                var refused = Caught<TarvikException>(() => reader.Firmware(1)) as ReaderErrorException;
                Check(refused != null && refused.ErrorCode == 1 && refused.Message.StartsWith("RequestFirmwareVersion:"),
                      $"the error reply fails with the reader's error code ({delay})");
            }
        }
    }

    static void Downloads()
    {
        string expected = Path.Combine(work, "expected.csv");
        File.WriteAllText(expected, Run(emulatorPath, "--events 3000 --list-events", out _) + "\n");
        Proof("late replies 1.5x the time-out over TCP", false, 200, expected, "--late-every 5", "--late-ms 300");
        Proof("late replies at the time-out over TCP", false, 200, expected, "--late-every 4", "--late-ms 220");
        Proof("lost replies over TCP", false, 200, expected, "--drop-every 7");
        Proof("corrupted replies over TCP", false, 200, expected, "--corrupt-every 6");
        Proof("late replies on a pty", true, 200, expected, "--late-every 5", "--late-ms 800");
        Proof("lost replies on a pty", true, 200, expected, "--drop-every 7");
    }

    static void ServerAndBiometrics()
    {
        // A reader pushes an identification request to the server; the host answers it.
        var listener = new TcpListener(IPAddress.Loopback, 0);
        listener.Start();
        int serverPort = ((IPEndPoint)listener.LocalEndpoint).Port;
        listener.Stop();
        string templateFile = Path.Combine(work, "finger.fim");
        var pushedTemplate = new byte[404];
        for (int i = 0; i < 256; i++) pushedTemplate[i] = (byte)i;
        File.WriteAllBytes(templateFile, pushedTemplate);
        using (var server = new Server(serverPort))
        {
            using (var push = Process.Start(new ProcessStartInfo(emulatorPath,
                       $"--push 127.0.0.1:{serverPort} --template {templateFile}")
                       { RedirectStandardOutput = true, UseShellExecute = false }))
            {
                var request = server.NextRequest(10000);
                Check(request != null && request.Remote == "127.0.0.1" &&
                      Convert.ToBase64String(request.Template) == Convert.ToBase64String(pushedTemplate),
                      "an identification request arrived with its template and the reader's address");
                Check(request != null && server.Answer(request, "WELCOME CSHARP"), "and was answered");
                string pushed = push.StandardOutput.ReadToEnd();
                push.WaitForExit();
                Check(pushed.Contains("display: \"WELCOME CSHARP"), "the reader shows the answer");
            }
        }

        // An enrolment on the substitute SDK's scanner, and the database it goes to.
        Check(Biometrics.Scanner(), "the substitute scanner is there");
        Biometrics.Clear();
        var enrolment = Biometrics.Enrol(1003);
        int enrolled = enrolment.Samples.Count;
        bool ours = enrolled > 0;
        foreach (var s in enrolment.Samples) ours &= s.User == 1003;
        Check(ours && enrolment.Template1.Length == 404 && Biometrics.Count() == enrolled,
              "a finger enrolled, its samples in the database");
        string database = Path.Combine(work, "users.db");
        Biometrics.Save(database);
        Biometrics.Clear();
        int cleared = Biometrics.Count();
        Biometrics.Load(database);
        var captured = Biometrics.Capture();
        var added = Biometrics.Add(2000, captured[0], captured[1]);
        int withAdded = Biometrics.Count();
        Biometrics.Remove(2000);
        Check(cleared == 0 && added.Count > 0 && added[0].User == 2000 && withAdded == enrolled + added.Count &&
              Biometrics.Count() == enrolled,
              "the database saved, cleared, loaded, a capture added and removed");
    }
}

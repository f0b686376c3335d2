// The C# binding against the reader emulator over TCP and the substitute
// SDK. Exit code 0 when all hold.
//   mono BindingTest.exe PORT_A PORT_B PORT_LOSSY EMULATOR
// A: readers 1 and 2 (2 mobile) with 3 events; B: reader 1 with 9 events;
// LOSSY: reader 1 with 600 events that drops every fourth reply.
using System;
using System.Collections.Generic;
using System.Diagnostics;
using System.IO;
using System.Net;
using System.Net.Sockets;
using System.Threading;
using Tarvik;

static class BindingTest
{
    static int failures;

    static void Check(bool ok, string what)
    {
        Console.WriteLine($"{(ok ? "ok" : "FAILED")}: {what}");
        if (!ok) failures++;
    }

    static bool Throws<T>(Action action) where T : Exception
    {
        try { action(); } catch (T) { return true; }
        return false;
    }

    static int Count(IEnumerable<Event> events)
    {
        int n = 0;
        foreach (var e in events) n++;
        return n;
    }

    static int Main(string[] args)
    {
        int portA = int.Parse(args[0]), portB = int.Parse(args[1]), portLossy = int.Parse(args[2]);
        string emulator = args[3];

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

            reader.Exchange(() => Native.RequestMobileImage(2), 156200);
            var image = new byte[78000];
            Check(Native.GetRequestMobileImage(out _, out byte status, out uint number, out _, out _, image) == 1,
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
            all &= Throws<ArgumentException>(() => reader.AddUser(1, 1, new string('N', 17)));
            all &= Throws<ArgumentException>(() => reader.Display(1, "caf\u00e9"));
            all &= Throws<ArgumentException>(() => reader.AddUser(1, 1, "", "12345"));
            Check(all && Reader.Text(Native.GetTransBf()) == sent, "arguments out of range refused before anything is sent");
        }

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

        // A reader pushes an identification request to the server; the host answers it.
        var listener = new TcpListener(IPAddress.Loopback, 0);
        listener.Start();
        int serverPort = ((IPEndPoint)listener.LocalEndpoint).Port;
        listener.Stop();
        Check(Native.StartServerListen(serverPort) == 1, "the server listens");
        string templateFile = Path.GetTempFileName();
        File.WriteAllBytes(templateFile, new byte[404]);
        var push = Process.Start(new ProcessStartInfo(emulator, $"--push 127.0.0.1:{serverPort} --template {templateFile}")
                                 { RedirectStandardOutput = true, UseShellExecute = false });
        var clock = Stopwatch.StartNew();
        while (Native.MatchReady() != 1 && clock.ElapsedMilliseconds < 10000) Thread.Sleep(2);
        var remote = new byte[16];
        var template = new byte[404];
        var text = new byte[16];
        Check(Native.GetMatchData(out byte from, out _, out _, out _, out _, remote, template, text) == 1,
              "an identification request arrived");
        Check(Native.SendMatchReply(from, Arguments.Text("WELCOME CSHARP", 32, "text"), 0) == 1, "and was answered");
        string pushed = push.StandardOutput.ReadToEnd();
        push.WaitForExit();
        Check(pushed.Contains("display: \"WELCOME CSHARP"), "the reader shows the answer");
        Native.StopServerListen();
        File.Delete(templateFile);

        // An enrolment on the substitute SDK's scanner.
        var sample = new byte[4096];
        var one = new byte[404];
        var two = new byte[404];
        Native.ClearLoadedFingKeyDataBase();
        Check(Native.RegisterUserInHamsterFingkey(1003, sample, one, two) == 1, "a finger enrolled");
        Check(Native.GetDataCountFromIndexSearchDB(out uint count) == 1 && count > 0, "its samples are in the database");

        Check(Throws<TarvikException>(() => Reader.Tcp("127.0.0.1", 1, -1, 2000)), "a refused connection throws");
        return failures == 0 ? 0 : 1;
    }
}

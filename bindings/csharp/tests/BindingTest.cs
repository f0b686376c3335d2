// The C# binding against the reader emulator over TCP: events, a user, the
// image, and a refused connection as an exception. Exit code 0 when all hold.
//   mono BindingTest.exe PORT
using System;
using Tarvik;

static class BindingTest
{
    static int failures;

    static void Check(bool ok, string what)
    {
        Console.WriteLine($"{(ok ? "ok" : "FAILED")}: {what}");
        if (!ok) failures++;
    }

    static int Main(string[] args)
    {
        int port = int.Parse(args[0]);
        using (var reader = Reader.Tcp("127.0.0.1", port))
        {
            reader.Exchange(() => Native.RequestNumerousEvents(1, 255));
            var block = new byte[2048];
            Check(Native.GetRequestNumerousEvents(new byte[1], block) == 3, "three events read");

            var name = System.Text.Encoding.ASCII.GetBytes("CSHARP          ");
            var empty = new byte[404];
            reader.Exchange(() => Native.AddUser(1, 0, 4712, 0, 0, 0, 0, System.Text.Encoding.ASCII.GetBytes(new string('0', 20)), name, empty, empty));
            var status = new byte[1];
            Native.GetAddUser(null, status);
            Check(status[0] == 0, "user added");

            reader.Exchange(() => Native.RequestMobileImage(2));
            var image = new byte[78000];
            Check(Native.GetRequestMobileImage(null, new byte[1], new uint[1], null, null, image) == 1, "image read");
            Check(Reader.Text(Native.GetTransBf()).StartsWith("[02"), "the transmit buffer as text");
        }
        try
        {
            Reader.Tcp("127.0.0.1", 1, 0, 2000);
            Check(false, "a refused connection throws");
        }
        catch (TarvikException e)
        {
            Check(e.Code != 0, "a refused connection throws with its error number");
        }
        return failures == 0 ? 0 : 1;
    }
}

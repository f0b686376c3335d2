// A reader reached over TCP or a serial line, on top of the P/Invoke
// declarations of TarvikNative.cs: connecting with a time-out, exchanges
// that wait for their reply, and failures as exceptions.
using System;
using System.Diagnostics;
using System.Runtime.InteropServices;
using System.Threading;

namespace Tarvik
{
    public class TarvikException : Exception
    {
        // The system's error number of a transport failure, or BlockAvail's result.
        public int Code { get; }
        public TarvikException(string message, int code = 0) : base(code != 0 ? $"{message} ({code})" : message)
        {
            Code = code;
        }
    }

    public sealed class Reader : IDisposable
    {
        private readonly bool tcp;
        private readonly int index;
        public int ReplyTimeoutMs { get; set; } = 2000;

        private Reader(bool tcp, int index)
        {
            this.tcp = tcp;
            this.index = index;
        }

        public static Reader Tcp(string host, int port, int index = 0, int timeoutMs = 3000)
        {
            Native.CommunicationSetType(1);
            if (Native.SocketClientConnect(host, port, index) != 1)
                throw new TarvikException($"the connection to {host}:{port} could not be started");
            var clock = Stopwatch.StartNew();
            while (true)
            {
                // The error first: the status query lets a failed entry go.
                int error = Native.GetLastErrorCode(index);
                if (error != 0)
                {
                    Native.ClientConnectionStatus(index);
                    throw new TarvikException($"cannot connect to {host}:{port}", error);
                }
                if (Native.ClientConnectionStatus(index) == 1) break;
                if (clock.ElapsedMilliseconds > timeoutMs)
                {
                    Native.SocketClientDisconnect(index);
                    throw new TarvikException($"no connection to {host}:{port} within {timeoutMs} ms");
                }
                Thread.Sleep(1);
            }
            Native.SetActiveClientConnection(index);
            return new Reader(true, index);
        }

        public static Reader Serial(string port, int baud = 19200)
        {
            Native.CommunicationSetType(0);
            if (Native.OpenPort(port, baud) != 1) throw new TarvikException($"cannot open the serial port {port}");
            return new Reader(false, 0);
        }

        // Sends a request and waits for its reply; BlockAvail's result.
        public int Exchange(Func<int> request)
        {
            if (request() <= 0) throw new TarvikException("the request did not go out");
            var clock = Stopwatch.StartNew();
            int code;
            while ((code = Native.BlockAvail()) == -3)
                if (clock.ElapsedMilliseconds > ReplyTimeoutMs)
                    throw new TarvikException($"no reply within {ReplyTimeoutMs} ms");
            if (code == -1 || code == -2 || code == -4) throw new TarvikException("bad reply", code);
            return code;
        }

        // Text that the library owns, as a string.
        public static string Text(IntPtr text) => Marshal.PtrToStringAnsi(text) ?? "";

        public void Dispose()
        {
            if (tcp) Native.SocketClientDisconnect(index);
            else Native.ClosePort();
        }
    }
}

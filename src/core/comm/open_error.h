#pragma once
// Why a line did not open, for messages that tell the technician what to
// do: the serial device's reasons (missing, no permission, held by another
// program) and the network converter's (host not found, refused, no answer,
// connection dropped).
namespace mt {

enum class OpenError {
  kNone,
  kNotFound,           // no such device
  kNoPermission,       // the user is not in the device's group
  kBusy,               // another program holds the device
  kNotATerminal,       // the path is not a serial line
  kBadSettings,        // the line refused the speed or format
  kOther,
  kBadPortText,        // the port text names no line (tcp://host without a port, ...)
  kHostNotFound,       // tcp://: the converter's host name does not resolve
  kRefused,            // tcp://: nothing listens at that port (or the converter turned us away)
  kTimedOut,           // tcp://: no answer from the converter within the connect limit
  kConnectionDropped,  // tcp://: the converter closed the connection
  kNoSimulatedBoard,   // sim:: no simulated board runs in this program
  kInUseHere,          // this tool's own job (polling) holds the line; try again when it ends
};

// Maps an errno from open() to the reason shown to the user.
OpenError OpenErrorFromErrno(int err);
#ifdef _WIN32
// Maps a Win32 error from opening or setting up a COM port: another program
// holding the port shows as access denied (Windows opens COM ports for one
// program at a time).
OpenError OpenErrorFromWin32(unsigned long err);
#endif

}  // namespace mt

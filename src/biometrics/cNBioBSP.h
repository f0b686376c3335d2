// Run-time binding of the scanner vendor's fingerprint SDK.
//
// Nothing is bound yet: the binding starts, and for now stays, without a
// vendor library. Binding must happen on the first call that needs the SDK,
// never while the library is being loaded (on Windows that runs under the
// loader lock, where loading another library is not allowed).
#pragma once

namespace tarvik {

class cNBioBSP {};

}  // namespace tarvik

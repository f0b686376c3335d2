// Set by the DLL's detach at process exit (see dll_main.cpp).
#pragma once

namespace tarvik::platform {

void SetProcessExiting();

}  // namespace tarvik::platform

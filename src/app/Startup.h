#pragma once

namespace kd {

// The program's start-up after the application object: the title, the error report, then the frame
// window fmMain (whose creation does the start-up work), the lookup data module dmKelvra and the hidden
// progress window fmProgressBar, in this order. Each is stored in its global before its creation
// handler runs; a handler's failure goes to the error report and the object stands all the same.
// The data module and the progress window are made also when the frame asked the application to end.
void CreateStartupObjects();

// Frees what CreateStartupObjects made (the program's end; tests between runs).
void DestroyStartupObjects();

// The whole program: start-up, then the message loop unless the start-up asked to end.
int RunProgram();

} // namespace kd

#pragma once

// Takes each of descriptors 0, 1 and 2 that the process was started without
// ("vantor check >&-"), so that no file the program opens later (the lock
// file, the list file) becomes its standard output.  The stand-in refuses
// the direction the descriptor is used in: writes to 1 and 2 and reads from
// 0 fail and are reported like any other error.
void TakeClosedStandardDescriptors();

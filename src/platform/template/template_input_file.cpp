// Opening an input file, as a backend defines it (input_file.h). As it
// stands it opens nothing, and the demo plays without its archive.
#include "platform/input_file.h"

// The file at `path` opened for binary reading, but only when it is a
// regular file: a FIFO, a device or a folder is refused at once with
// notAFile set and what it is in `reason` ("a FIFO"), never waited on (open
// without blocking, then check what was opened, so a name swapped in
// between cannot slip past). Any other failure gives the system's text.
std::FILE* openInputFile(const char* /*path*/, InputFileFailure* failure) {
  return inputFileFailed(failure, false, "no backend opens files yet");
}

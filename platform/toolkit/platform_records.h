// The ground floor's process-wide records back as the program starts with
// them: no worker running and no skin loaded. What is set up once per
// process (the browser's switches, loaded modules, the audio libraries'
// quiet printing) stays; the test seams are undone by their own owners.
#pragma once

namespace platform {

// Stops the workers and releases the skin as the exit does.
void ResetPlatformRecords();

}  // namespace platform

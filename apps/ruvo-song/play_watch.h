// ruvo-song play --watch SOURCE [--from-row N] [--loop A-B] [--seconds S]: compiles the source and
// plays it, and plays each saved version from the row being heard.
#pragma once

namespace ruvo::song_tool {

// True when `play`'s arguments ask for the watch mode.
bool wantsWatch(int argc, char** argv);
int runWatchPlay(int argc, char** argv);

}  // namespace ruvo::song_tool

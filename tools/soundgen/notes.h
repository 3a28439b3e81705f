#pragma once
#include <string>
#include <vector>

namespace soundgen {

// One file of a sound set: a string at a fret, or the muted thud.
struct NoteFile {
    std::string name; // "3_7.mp3", "x.mp3"
    int string = 0;   // 1 (low E) to 6 (high e); 0 for the muted thud
    int fret = 0;
    double frequency = 0; // Hz; 0 for the muted thud
};

// Strings 1 to 5 up to fret 12, string 6 up to fret 20, then "x.mp3": every file a set holds.
std::vector<NoteFile> noteFiles();

// Standard tuning, equal temperament from the open strings.
double noteFrequency(int string, int fret);

} // namespace soundgen

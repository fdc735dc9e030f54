// What the demo's set-up could not read from its archive, and how the user
// is told.
//
// The set-up notes where it looked for the archive and each entry it needs
// that gave it nothing it could use: an entry the archive does not hold,
// one the reader finds damaged (its sizes or its zlib stream do not check
// out, which is where flipped bits and a cut-off file show), a picture its
// decoder refuses, a shader the driver does not compile or link, a scene
// lib3ds or our checks refuse, music the player does not load. An entry its
// decoder accepts counts as read, even where the decoder made up a part of
// it (a JPEG scan that runs out of data reads zeros): the program cannot
// tell such a picture from the one meant.
//
// Told in English, beside the reader's Polish console lines, which stay as
// they are: lines on the error stream and, when the picture is not whole, a
// message box with no owner saying the same. Music alone missing is a line,
// no box: the picture is whole.
#pragma once

#include <string>
#include <vector>

#include "demo/demo_archive.h"

class Archive;

// An entry the demo needs that gave nothing it could use.
struct UnreadableEntry {
  std::string name;    // the entry's name (two, for shaders that do not link)
  std::string reason;  // why, in words: "not in the archive"
};

struct DemoContent {
  DemoArchiveSearch archive;             // where it was looked for, which opened
  std::vector<UnreadableEntry> picture;  // entries the picture is drawn from
  std::vector<UnreadableEntry> music;    // the music's entry
  bool whole() const { return archive.opened && picture.empty() && music.empty(); }
};

// Why the entry gave nothing, as the archive has it ("not in the archive",
// "damaged in the archive" ...), without a console line; empty when the
// archive gives it whole (then what reads it refused it).
std::string entryProblem(Archive& archive, const char* name);

// Why the picture entry `name` gave no texture: the archive's reason, or
// that its decoder does not read it, or that its name has no picture format.
std::string pictureProblem(Archive& archive, const char* name);

// Adds the entry unless the list names it already (a texture two materials
// share is named once).
void addUnreadable(std::vector<UnreadableEntry>& list, const std::string& name,
                   const std::string& reason);

// The program, as the advice names it.
struct ProgramPlace {
  std::string folder;          // its folder, ending in a separator; empty when unknown
  std::string file;            // its file's name ("quorvindalex.exe")
  bool archiveBeside = false;  // its archive belongs beside it (archiveBesideProgram)
};

// What the user is told: a summary, a line for each detail (the places
// looked, or the entries and why), and what to do.
struct ContentMessage {
  bool box = false;  // the picture is not whole: a message box besides the lines
  std::string summary;
  std::vector<std::string> details;
  std::string advice;
};

// The message for content that is not whole.
ContentMessage contentMessage(const DemoContent& content, const ProgramPlace& program);

// The box's text: the summary, the details indented, the advice, with blank
// lines between.
std::string contentBoxText(const ContentMessage& message);

// The same as lines for the error stream, each beginning "quorvindalex: ".
std::string contentErrorLines(const ContentMessage& message);

// The caption of the box.
extern const char* const kContentBoxCaption;

// The program as this build and the system name it.
ProgramPlace thisProgram();

// Tells the user what `content` lacks: the lines, then (when the picture is
// not whole) the box. Nothing when it is whole.
void tellUnreadableContent(const DemoContent& content);

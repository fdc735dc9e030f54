#include "demo/demo_content.h"

#include "archive/archive.h"
#include "image/image_formats.h"
#include "platform/console.h"
#include "platform/platform.h"

const char* const kContentBoxCaption = "quorvindalex";

std::string entryProblem(Archive& archive, const char* name) {
  switch (archive.entryState(name)) {
    case Archive::EntryState::readable: return std::string();
    case Archive::EntryState::missing: return "not in the archive";
    case Archive::EntryState::missingFromCutArchive:
      return "not found: the archive is cut short before its last entries";
    case Archive::EntryState::cutInside: return "cut short: the archive ends inside it";
    case Archive::EntryState::damaged: return "damaged in the archive";
  }
  return std::string();
}

std::string pictureProblem(Archive& archive, const char* name) {
  const std::string stored = entryProblem(archive, name);
  if (!stored.empty()) return stored;
  const ImageFormat* format = imageFormatFor(name);
  if (!format) return "its name ends in no picture format the demo reads (.png, .jpg)";
  return std::string("not a ") + format->name + " picture the demo can decode";
}

void addUnreadable(std::vector<UnreadableEntry>& list, const std::string& name,
                   const std::string& reason) {
  for (const UnreadableEntry& entry : list)
    if (entry.name == name) return;
  list.push_back(UnreadableEntry{name, reason});
}

namespace {

// How a place is named after its path.
std::string role(const ArchivePlace& place, const ProgramPlace& program) {
  if (!place.installed) return "the working directory";
  return program.archiveBeside ? "beside " + program.file
                               : std::string("installed with the program");
}

// The places looked at, one a line; a place looked at in two roles (the
// working directory is the program's folder) is named once with both.
std::vector<std::string> placeLines(const DemoArchiveSearch& search, const ProgramPlace& program) {
  std::vector<std::string> lines;
  std::vector<std::string> paths;
  for (std::size_t i = 0; i < search.places.size(); ++i) {
    const ArchivePlace& place = search.places[i];
    bool named = false;
    for (const std::string& path : paths) named = named || path == place.path;
    if (named) continue;
    std::string roles = role(place, program);
    for (std::size_t j = i + 1; j < search.places.size(); ++j)
      if (search.places[j].path == place.path) roles += ", " + role(search.places[j], program);
    paths.push_back(place.path);
    lines.push_back(place.path + " (" + roles + "): " + place.problem);
  }
  return lines;
}

std::string installedPath(const DemoArchiveSearch& search) {
  for (const ArchivePlace& place : search.places)
    if (place.installed) return place.path;
  return std::string();
}

}  // namespace

ContentMessage contentMessage(const DemoContent& content, const ProgramPlace& program) {
  ContentMessage message;
  const DemoArchiveSearch& search = content.archive;
  if (!search.opened) {
    message.box = true;
    message.summary = std::string(kDemoArchiveName) +
                      ", which holds everything the demo shows and plays, could not be opened: "
                      "the demo plays with nothing to show and no music.";
    message.details = placeLines(search, program);
    const std::string installed = installedPath(search);
    if (program.archiveBeside) {
      message.advice = std::string("Put ") + kDemoArchiveName + " beside " + program.file +
                       (program.folder.empty() ? "" : " (in " + program.folder + ")") +
                       " and start it again.";
    } else if (!installed.empty()) {
      message.advice = std::string("Start the demo in a folder that holds ") + kDemoArchiveName +
                       ", or put " + kDemoArchiveName + " where the installed one belongs (" +
                       installed + ").";
    } else {
      message.advice =
          std::string("Start the demo in a folder that holds ") + kDemoArchiveName + ".";
    }
    return message;
  }
  const std::string opened = search.places.empty() ? kDemoArchiveName : search.places.back().path;
  if (content.picture.empty()) {
    // The music alone: one line.
    for (const UnreadableEntry& entry : content.music) {
      if (!message.summary.empty()) message.summary += " ";
      message.summary += entry.name + " in " + opened + " could not be read (" + entry.reason +
                         "): the demo plays without music.";
    }
    return message;
  }
  message.box = true;
  message.summary = "Parts of " + opened +
                    " could not be read: the demo plays without them, so its picture is "
                    "incomplete.";
  for (const UnreadableEntry& entry : content.picture)
    message.details.push_back(entry.name + ": " + entry.reason);
  for (const UnreadableEntry& entry : content.music)
    message.details.push_back(entry.name + ": " + entry.reason + " (no music)");
  message.advice = std::string("The archive is damaged or not the one made for this version of ") +
                   "the demo: put a whole copy of " + kDemoArchiveName + " in its place.";
  return message;
}

std::string contentBoxText(const ContentMessage& message) {
  std::string text = message.summary;
  if (!message.details.empty()) {
    text += "\n";
    for (const std::string& detail : message.details) text += "\n  " + detail;
  }
  if (!message.advice.empty()) text += "\n\n" + message.advice;
  return text;
}

namespace {

// A sentence as a line after "quorvindalex: ", which the program's lines
// go on in lower case.
std::string afterName(std::string sentence) {
  if (!sentence.empty() && sentence[0] >= 'A' && sentence[0] <= 'Z') sentence[0] += 'a' - 'A';
  return sentence;
}

}  // namespace

std::string contentErrorLines(const ContentMessage& message) {
  std::string lines = "quorvindalex: " + afterName(message.summary) + "\n";
  for (const std::string& detail : message.details) lines += "quorvindalex:   " + detail + "\n";
  if (!message.advice.empty()) lines += "quorvindalex: " + afterName(message.advice) + "\n";
  return lines;
}

ProgramPlace thisProgram() {
  ProgramPlace program;
  program.folder = platform().programFolder();
  program.file = QV_PROGRAM_FILE;
  program.archiveBeside = archiveBesideProgram();
  return program;
}

void tellUnreadableContent(const DemoContent& content) {
  if (content.whole()) return;
  const ContentMessage message = contentMessage(content, thisProgram());
  const std::string lines = contentErrorLines(message);
  consoleWriteError(lines.data(), lines.size());
  if (message.box) {
    platform().messageBox(contentBoxText(message).c_str(), kContentBoxCaption,
                          kMbOk | kMbIconWarning);
  }
}

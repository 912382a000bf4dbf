// The script's file for one query: private, uniquely named, in the user's runtime directory, and
// the clean-up of files that killed runs left there.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace platform::kwin {

// Lowercase hex of that many random bytes; empty when the system gave none.
std::string randomHex(std::size_t bytes);

// The name under which a query's script is loaded; its file is this name with ".js". The pid in
// it tells a later run whether its owner is gone.
std::string scriptName(int pid, const std::string& nonce);

struct ScriptFile {
  int dirFd = -1;  // the runtime directory
  std::string fileName;
  std::string path;  // as KWin opens it
};

// Created with O_EXCL, mode 0600, in $XDG_RUNTIME_DIR when that is a directory of ours that no
// one else may write to. Absent on any failure, leaving nothing behind.
std::optional<ScriptFile> writeScriptFile(const std::string& name, const std::string& text);

// Removes the file and closes the directory.
void removeScriptFile(ScriptFile& file);

// Removes at most limit script files of killed runs (older than a few seconds, their pid gone)
// and returns their script names.
std::vector<std::string> removeStaleScriptFiles(std::size_t limit);

}  // namespace platform::kwin

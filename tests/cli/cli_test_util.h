// Runs the real cellora-cli binary, so that exit codes and stream use are what users see.
#pragma once

#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <memory>
#include <string>

namespace cellora::testing {

struct RunResult {
  int exitCode;
  std::string output;  // stdout and stderr together
};

inline RunResult RunCli(const std::string& args) {
  std::string cmd = std::string(CELLORA_CLI_PATH) + " " + args + " 2>&1";
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(cmd.c_str(), "r"), pclose);
  std::string out;
  std::array<char, 4096> buf;
  size_t n;
  while ((n = fread(buf.data(), 1, buf.size(), pipe.get())) > 0) out.append(buf.data(), n);
  int status = pclose(pipe.release());
  return {WEXITSTATUS(status), out};
}

}  // namespace cellora::testing

// Command dispatch of cellora-cli, separate from main() so that tests can drive it.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

namespace cellora {
class TsWorkbook;
}

namespace cellora::cli {

// Exit codes: 0 success, 1 failure of the command, 2 usage error.
int Run(const std::vector<std::string>& args, FILE* out, FILE* err);

// eval [--set CELL=VALUE]... [--no-defer] [--config INI] FORMULA (arguments after the command name).
int RunEval(const std::vector<std::string>& args, FILE* out, FILE* err);

// convert IN OUT [--from NAME] [--to NAME] [--csv-...] and dump FILE [--from NAME] [--csv-...].
int RunConvert(const std::vector<std::string>& args, FILE* out, FILE* err);
int RunDump(const std::vector<std::string>& args, FILE* out, FILE* err);

// calc FILE [-o OUT] [--no-defer] [--config INI] [--from NAME] [--to NAME] [--csv-...].
int RunCalc(const std::vector<std::string>& args, FILE* out, FILE* err);

// edit FILE [-o OUT] [--sheet NAME] ACTION...: editing commands run in order, then written.
int RunEdit(const std::vector<std::string>& args, FILE* out, FILE* err);

// The dump lines of every sheet: one tab-separated line per non-empty cell.
void DumpWorkbook(TsWorkbook& book, FILE* out);

}  // namespace cellora::cli

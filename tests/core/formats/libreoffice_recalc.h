// LibreOffice as a second calculator: XLSX files whose formulas lost their saved values are
// calculated afresh by LibreOffice headless and written back as XLSX.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace cellora::testing {

inline bool HaveLibreOfficeAndPython() {
  return std::system("command -v soffice >/dev/null 2>&1") == 0 && std::filesystem::exists("/usr/bin/python3");
}

// Takes the saved value out of every formula cell of `dir`/`from`/*.xlsx and has LibreOffice,
// with a private profile in `dir`, calculate and save them into `dir`/out. Returns the exit code.
inline int RecalculateWithLibreOffice(const std::filesystem::path& dir, const std::string& from) {
  {
    std::ofstream py(dir / "recalc.py");
    py << "import glob, os, re, subprocess, sys, zipfile\n"
          "os.makedirs('bare', exist_ok=True)\n"
          "for path in glob.glob(sys.argv[2] + '/*.xlsx'):\n"
          "    src = zipfile.ZipFile(path)\n"
          "    out = zipfile.ZipFile(os.path.join('bare', os.path.basename(path)), 'w', zipfile.ZIP_DEFLATED)\n"
          "    for item in src.infolist():\n"
          "        data = src.read(item.filename)\n"
          "        if item.filename.startswith('xl/worksheets/sheet'):\n"
          "            text = data.decode('utf-8')\n"
          "            text = re.sub(r'(<f[^>]*/>|<f[^>]*>[^<]*</f>)<v>[^<]*</v>', r'\\1', text)\n"
          "            data = text.encode('utf-8')\n"
          "        out.writestr(item, data)\n"
          "    out.close()\n"
          "subprocess.run(['timeout', '300', 'soffice', '--headless', "
          "'-env:UserInstallation=file://' + sys.argv[1] + '/profile', '--convert-to', 'xlsx', "
          "'--outdir', 'out'] + glob.glob('bare/*.xlsx'), stdout=subprocess.DEVNULL, "
          "stderr=subprocess.DEVNULL)\n";
  }
  const std::string cmd = "cd '" + dir.string() + "' && /usr/bin/python3 recalc.py '" + dir.string() + "' '" + from + "'";
  return std::system(cmd.c_str());
}

}  // namespace cellora::testing

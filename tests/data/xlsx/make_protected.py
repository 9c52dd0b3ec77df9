#!/usr/bin/python3
# Makes the protected-sheet fixtures, all with the password "secret":
#   xlsx/protected_legacy.xlsx  openpyxl; sheet "Data" protected with the 16-bit hash, formatting
#                               cells allowed, selecting locked cells forbidden, B1 unlocked;
#                               sheet "Open" unprotected.
#   xlsx/protected_sha512.xlsx  the same with a salted SHA-512 hash (salt 00..0F, 100000 rounds)
#                               computed here with hashlib.
#   ods/protected_libreoffice.ods  LibreOffice's conversion of protected_legacy.xlsx (it stores
#                               the SHA-1 digest of the 16-bit hash).
#   ods/protected_sha256.ods    that file with the key replaced by the SHA-256 digest of the
#                               UTF-8 password, the form LibreOffice writes for its own passwords.
import base64, hashlib, os, re, shutil, struct, subprocess, sys, tempfile, zipfile
import openpyxl
from openpyxl.styles import Protection

HERE = os.path.dirname(os.path.abspath(__file__))
DATA = os.path.dirname(HERE)


def workbook(**protection):
    wb = openpyxl.Workbook()
    ws = wb.active
    ws.title = "Data"
    ws["A1"] = 1
    ws["B1"] = "unlocked"
    ws["B1"].protection = Protection(locked=False)
    ws.protection.sheet = True
    ws.protection.formatCells = False
    ws.protection.selectLockedCells = True
    for name, value in protection.items():
        setattr(ws.protection, name, value)
    wb.create_sheet("Open")["A1"] = 2
    return wb


def salted(password, salt, spin):
    h = hashlib.sha512(salt + password.encode("utf-16le")).digest()
    for i in range(spin):
        h = hashlib.sha512(h + struct.pack("<I", i)).digest()
    return base64.b64encode(h).decode()


legacy = os.path.join(DATA, "xlsx", "protected_legacy.xlsx")
wb = workbook()
wb.active.protection.password = "secret"
wb.save(legacy)

salt = bytes(range(16))
workbook(algorithmName="SHA-512", hashValue=salted("secret", salt, 100000),
         saltValue=base64.b64encode(salt).decode(), spinCount=100000).save(
    os.path.join(DATA, "xlsx", "protected_sha512.xlsx"))

work = tempfile.mkdtemp()
try:
    subprocess.run(["soffice", "--headless", "--norestore",
                    "-env:UserInstallation=file://" + os.path.join(work, "profile"),
                    "--convert-to", "ods", "--outdir", work, legacy],
                   check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    lo = os.path.join(DATA, "ods", "protected_libreoffice.ods")
    shutil.copy(os.path.join(work, "protected_legacy.ods"), lo)
finally:
    shutil.rmtree(work)

key = base64.b64encode(hashlib.sha256(b"secret").digest()).decode()
src = zipfile.ZipFile(lo)
with zipfile.ZipFile(os.path.join(DATA, "ods", "protected_sha256.ods"), "w") as dst:
    for item in src.infolist():
        data = src.read(item.filename)
        if item.filename == "content.xml":
            text, n = re.subn(r'table:protection-key="[^"]*" [^>]*?(?=>)',
                              'table:protection-key="%s" table:protection-key-digest-algorithm='
                              '"http://www.w3.org/2000/09/xmldsig#sha256"' % key,
                              data.decode(), count=1)
            if n != 1:
                sys.exit("no protection key in LibreOffice's file")
            data = text.encode()
        dst.writestr(item.filename, data, compress_type=item.compress_type)

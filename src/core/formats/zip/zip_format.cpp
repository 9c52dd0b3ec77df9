/*
 * Converts between dates counted as days since 1899-12-30, with the time of day as the fraction,
 * and MS-DOS date and time fields. It works through days since 1970-01-01 and a proleptic
 * Gregorian civil date.
 */
#include "formats/zip/zip_format.h"

#include <cmath>
#include <ctime>

#include "formats/zip/zip_entries.h"

namespace cellora {

namespace {

constexpr int64_t kUnixEpochAsDays = 25569;  // 1970-01-01 counted from 1899-12-30

// Days since 1970-01-01 to a civil date (proleptic Gregorian).
void CivilFromDays(int64_t z, int& y, unsigned& m, unsigned& d) {
  // Shifts day zero to 0000-03-01 so that each year starts in March and the leap day falls at its
  // end; 146097 is the length of a 400-year cycle. Example: z 0 gives era 4, doe 135080, yoe 369,
  // doy 306, mp 10, hence 1970-01-01.
  z += 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  d = doy - (153 * mp + 2) / 5 + 1;
  m = mp < 10 ? mp + 3 : mp - 9;
  y = static_cast<int>(yoe + era * 400 + (m <= 2));
}

int64_t DaysFromCivil(int y, unsigned m, unsigned d) {
  // January and February count as the last months of the previous year, mirroring CivilFromDays.
  y -= m <= 2;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

}  // namespace

double NowAsDateTime() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  const int64_t days = DaysFromCivil(local.tm_year + 1900, static_cast<unsigned>(local.tm_mon + 1),
                                     static_cast<unsigned>(local.tm_mday));
  const double seconds = local.tm_hour * 3600.0 + local.tm_min * 60.0 + local.tm_sec;
  return static_cast<double>(days + kUnixEpochAsDays) + seconds / 86400.0;
}

namespace zipfmt {

TDosDateTime DateTimeToDos(double dateTime) {
  if (!std::isfinite(dateTime)) dateTime = 0;
  double whole = std::floor(dateTime);
  // Seconds are rounded, and a fraction that rounds to a full day moves to midnight of the next
  // day.
  int64_t secs = std::llround((dateTime - whole) * 86400.0);
  if (secs >= 86400) {
    whole += 1;
    secs = 0;
  }
  int y = 0;
  unsigned m = 0, d = 0;
  CivilFromDays(static_cast<int64_t>(whole) - kUnixEpochAsDays, y, m, d);
  // Dates before 1980 become 1980-01-01 00:00, the earliest DOS date.
  if (y < 1980) return {static_cast<uint16_t>((1 << 5) | 1), 0};
  // The 7-bit year field ends at 1980 + 127, so later dates clamp to 2107-12-31 23:59:58.
  if (y > 2107) {
    y = 2107, m = 12, d = 31;
    secs = 86399;
  }
  TDosDateTime dos;
  dos.Date = static_cast<uint16_t>(((y - 1980) << 9) | (m << 5) | d);
  // DOS time stores the seconds halved, so 13:45:31 is stored as 13:45:30.
  dos.Time = static_cast<uint16_t>(((secs / 3600) << 11) | (((secs / 60) % 60) << 5) | ((secs % 60) / 2));
  return dos;
}

double DosToDateTime(uint16_t date, uint16_t time) {
  const int y = 1980 + (date >> 9);
  unsigned m = (date >> 5) & 15, d = date & 31;
  // An out-of-range month or a zero day read from an archive becomes 1 rather than failing.
  if (m < 1 || m > 12) m = 1;
  if (d < 1) d = 1;
  const int64_t days = DaysFromCivil(y, m, d) + kUnixEpochAsDays;
  const double secs = (time >> 11) * 3600.0 + ((time >> 5) & 63) * 60.0 + (time & 31) * 2.0;
  return static_cast<double>(days) + secs / 86400.0;
}

}  // namespace zipfmt
}  // namespace cellora

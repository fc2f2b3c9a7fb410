/*
 * Answers small system questions through the platform's clock and file services, keeping no state
 * of its own. Each time value comes from a single clock reading, so its fields agree with one
 * another. Failed deletes and opens come back as DOS error numbers.
 */
#include "kit/drivers/dos_services.h"

#include "kit/drivers/waits.h"
#include "platform/dos_path.h"
#include "platform/platform.h"
#include "platform/signals.h"
#include "util/random.h"

namespace dudazir {

std::int32_t SecondsOfDay() {
  const DateTime now = Plat().clock->Now();
  return now.hour * 3600 + now.minute * 60 + now.second;
}

std::int32_t FreeSpaceOfDrives() {
  std::uint32_t sum = 0;  // wraps as the signed 32-bit total does
  for (char drive = 'C'; drive <= 'W'; ++drive) {
    std::int64_t free = 0;
    // A drive whose query fails adds nothing. The cast keeps the low 32 bits, so 5 GiB free on one
    // drive counts as 1 GiB.
    if (Plat().files->FreeSpace(drive, free)) sum += static_cast<std::uint32_t>(free);
  }
  return static_cast<std::int32_t>(sum);
}

std::uint16_t DeleteFile(std::string_view name) { return static_cast<std::uint16_t>(Plat().files->Remove(name)); }

FileHandle OpenRetrying(std::string_view dosPath, OpenMode mode, int attempts, RetryPause pause, int& error) {
  FileHandle file;
  // Stands only when attempts is below 1 and the loop never runs.
  error = DosError::kFileNotFound;
  for (int attempt = 1; attempt <= attempts; ++attempt) {
    error = 0;
    file = Plat().files->Open(dosPath, mode, error);
    if (file.IsOpen() || !IsTransientDosError(error) || StopSignalPending()) break;
    if (pause == RetryPause::kPause && attempt < attempts) PauseBriefly();
  }
  return file;
}

void Randomize() {
  const DateTime now = Plat().clock->Now();
  // The clock's hundredths of the day (and the day), as doors seeded from the timer.
  const auto ticks =
      static_cast<std::uint32_t>(now.hour * 360000 + now.minute * 6000 + now.second * 100 + now.hundredths);
  SharedRandom().Seed(MixSeed(ticks ^ static_cast<std::uint32_t>(now.day * 0x01000193u)));
}

// Falls from 8639999 to 0 at midnight, so an elapsed time taken across it comes out negative.
std::int32_t ClockHundredths() {
  const DateTime now = Plat().clock->Now();
  return now.hour * 360000 + now.minute * 6000 + now.second * 100 + now.hundredths;
}

}  // namespace dudazir

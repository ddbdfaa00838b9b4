#include "ground/session_block.h"

#include <cstdio>

#include "platform/dos/dos_files.h"

SessionBlock sessionBlock;

bool saveSessionBlockFile() {
  // Written beside the old file and renamed over it, so a failed write
  // leaves the previous block intact instead of a short file.
  constexpr const char* temp = "TELVOR.$LS";
  platform::DosFile file;
  bool ok = file.create(temp) == 0;
  ok = ok && file.write(&sessionBlock, sizeof sessionBlock) == 0;
  // The rename must not make a file visible whose bytes are still only in
  // the cache: after a crash that would be an empty TELVOR.LST.
  ok = ok && file.commit() == 0;
  ok = file.close() == 0 && ok;
  ok = ok && std::rename(platform::resolveDosName(temp).c_str(), platform::resolveDosName(kSessionBlockFile).c_str()) == 0;
  if (!ok) platform::dosDelete(temp);
  return ok;
}

bool loadSessionBlockFile() {
  platform::DosFile file;
  if (file.open(kSessionBlockFile, platform::DosOpenMode::read)) return false;
  std::uint32_t size = 0;
  if (file.size(&size) || size != sizeof(SessionBlock)) return false;
  SessionBlock block;
  std::size_t got = 0;
  if (file.read(&block, sizeof block, &got) || got != sizeof block) return false;
  sessionBlock = block;
  return true;
}

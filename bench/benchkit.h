// What the benchmarks share: medians, timing one piece of work, the random
// tree of the copy benchmarks, flushing the disk and the resident size.
#pragma once

#include <QByteArray>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QString>
#include <algorithm>
#include <cstdlib>
#include <functional>
#include <random>
#include <vector>

namespace benchkit {

// The middle value; the mean of the two middle ones for an even count.
inline double Median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  const size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// The median time of work in milliseconds over runs, prepare untimed before each.
inline double MedianMs(int runs, const std::function<void()>& prepare, const std::function<void()>& work) {
  std::vector<double> ms;
  for (int i = 0; i < runs; ++i) {
    prepare();
    QElapsedTimer t;
    t.start();
    work();
    ms.push_back(double(t.nsecsElapsed()) / 1e6);
  }
  return Median(ms);
}

inline void Sync() { QProcess::execute(QStringLiteral("sync"), {}); }

// files spread over folders of 100, sizes drawn around the average so the
// total is about totalBytes; random bytes, so nothing compresses or dedups.
// Files are written from one block of random bytes, a piece at a time, so a
// file of a gigabyte needs no gigabyte of memory (and no size overflows an int).
inline void MakeTree(const QString& root, int files, qint64 totalBytes) {
  std::mt19937_64 rng(42);
  const qint64 average = std::max<qint64>(1, totalBytes / files);
  std::uniform_int_distribution<qint64> size(std::max<qint64>(1, average / 8), 2 * average - average / 8);
  constexpr qint64 kBlock = 64 << 20;
  QByteArray block(int(kBlock), Qt::Uninitialized);
  for (char& c : block) c = char(rng());
  for (int i = 0; i < files; ++i) {
    const QString folder = root + QStringLiteral("/group%1/sub%2").arg(i / 500).arg((i / 100) % 5);
    if (i % 100 == 0) QDir().mkpath(folder);
    QFile f(folder + QStringLiteral("/file%1.dat").arg(i));
    if (!f.open(QIODevice::WriteOnly)) std::exit(2);
    qint64 left = files == 1 ? totalBytes : size(rng);
    while (left > 0) {
      const qint64 n = std::min(left, kBlock / 2);
      const qint64 offset = qint64(rng() % quint64(kBlock - n + 1));
      if (f.write(block.constData() + offset, n) != n) std::exit(2);
      left -= n;
    }
  }
}

// Resident memory of this process in KB (-1 when it cannot be read).
inline long ResidentKb() {
  QFile status(QStringLiteral("/proc/self/status"));
  if (!status.open(QIODevice::ReadOnly)) return -1;
  for (const QByteArray& line : status.readAll().split('\n'))
    if (line.startsWith("VmRSS:")) return line.mid(6).trimmed().split(' ').value(0).toLong();
  return -1;
}

}  // namespace benchkit

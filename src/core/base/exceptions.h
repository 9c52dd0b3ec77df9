// One exception hierarchy for fatal problems; in-cell errors are values, never exceptions.
#pragma once

#include <stdexcept>
#include <string>

namespace cellora {

class ETabulo : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class ETabuloReader : public ETabulo { public: using ETabulo::ETabulo; };
class ETabuloWriter : public ETabulo { public: using ETabulo::ETabulo; };
// A registered format whose reader or writer is not provided yet.
class ETabuloNotSupportedYet : public ETabulo { public: using ETabulo::ETabulo; };
class ETabuloFormatLimits : public ETabuloWriter { public: using ETabuloWriter::ETabuloWriter; };
class EExprScanner : public ETabulo { public: using ETabulo::ETabulo; };
class EExprParser : public ETabulo { public: using ETabulo::ETabulo; };
class ECalcEngine : public ETabulo { public: using ETabulo::ETabulo; };
class EZipError : public ETabulo { public: using ETabulo::ETabulo; };
class EHttpError : public ETabulo { public: using ETabulo::ETabulo; };

}  // namespace cellora

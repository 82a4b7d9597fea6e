#pragma once
// The template format as XML (share/reports/FORMAT.md): the reader and writer behind
// Document::LoadFromXml and Document::SaveToXml.

#include "ReportModel.h"

#include <QByteArray>
#include <QString>

namespace Report {

// Reads a whole template into `document`, whose pages the read adds to. False when the bytes
// are no template this program can read; `error` then names the problem and its line.
bool ReadTemplate(const QByteArray &bytes, Document &document, QString &error);
QByteArray WriteTemplate(const Document &document);

} // namespace Report

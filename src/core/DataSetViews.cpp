// The views bound to a data set, and the signals that keep them in step.

#include "DataSet.h"

#include "DataSetFilter.h"
#include "DataSetStorage.h"
#include "Exceptions.h"

#include <QChar>
#include <QElapsedTimer>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <optional>
#include <thread>

using namespace DataSetValues;

// ---- bound views ----

bool TDataSet::Quiet()
{
    if (m_disableCount == 0)
        return false;
    m_pendingReset = true;
    return true;
}

void TDataSet::NotifyReset()
{
    if (!Quiet())
        emit DataReset();
}

void TDataSet::DisableControls()
{
    ++m_disableCount;
}

void TDataSet::EnableControls()
{
    if (m_disableCount == 0)
        return;
    if (--m_disableCount == 0 && m_pendingReset) {
        m_pendingReset = false;
        emit DataReset();
    }
}

#pragma once
// A scripted user who imports everything: every object of the model dialog,
// all as the upper model, the series "Scan" of 5 March 2024, Ignore at the
// integrity question, Import and Continue for archives; the result rows of
// an archive import are collected before the report closes.
#include <QComboBox>
#include <QDateEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTreeWidget>

#include <string>
#include <vector>

#include "ImportErrorDialog.h"
#include "ImportGenericModelSeriesDialog.h"
#include "ImportGenericModelsDialog.h"
#include "ImportSeriesDialog.h"
#include "MeshIntegrityErrorDialog.h"
#include "ModalScript.h"
#include "patientstore/Changeseries.h"

inline ModalScript::Action ImportEverything(QWidget* modal, std::vector<std::string>& results)
{
    if (auto* models = qobject_cast<TImportGenericModelsDialog*>(modal)) {
        if (models->Entries().empty())
            return [models] { models->reject(); };
        return [models] { models->ImportButton->click(); };
    }
    if (auto* roles = qobject_cast<TImportGenericModelSeriesDialog*>(modal))
        return [roles] {
            while (roles->FilesList->currentRow() + 1 < roles->FilesList->count())
                roles->UpperModelButton->click();
            roles->UpperModelButton->click();
        };
    if (auto* series = qobject_cast<TChangeSeries*>(modal))
        return [series] {
            series->SeriesName->setEditText("Scan");
            series->SeriesDate->setDate(QDate(2024, 3, 5));
            series->OKButton->click();
        };
    if (auto* question = qobject_cast<TMeshIntegrityErrorDialog*>(modal))
        return [question] { question->Cancel->click(); };
    if (auto* archive = qobject_cast<TImportSeriesDialog*>(modal))
        return [archive] { archive->ImportButton->click(); };
    if (auto* mismatch = qobject_cast<TPatientMismatchDialog*>(modal))
        return [mismatch] { mismatch->ContinueButton->click(); };
    if (auto* report = qobject_cast<TImportErrorDialog*>(modal))
        return [report, &results] {
            for (int i = 0; i < report->ErrorListView->topLevelItemCount(); ++i)
                results.push_back(report->ErrorListView->topLevelItem(i)->text(1).toStdString());
            report->CloseButton->click();
        };
    return nullptr;
}


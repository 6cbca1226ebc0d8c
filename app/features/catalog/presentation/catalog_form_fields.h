#pragma once

#include "features/catalog/presentation/catalog_form_state.h"

#include <QWidget>

#include <array>
#include <functional>
#include <initializer_list>

class QComboBox;
class QLabel;
class QProgressBar;

namespace lapidor {

class AttributesEditor;
class BusyButton;
class CatalogImageManager;
class ComponentsEditor;
class FormTextField;
class FormTextArea;
class FormValidation;
class MaterialNormsEditor;
class ProviderContainer;
class Switch;
class TagEditor;
class ThemedLabel;

// The controls of the catalogue item form, top to bottom: identity, group and unit, prices,
// description and family, material and stone, dimensions, production, availability, the
// editors of components, photos, tags, attributes and material norms, the active switch and
// the submit button. It holds the form's values: every control changes them at once and says so.
class CatalogFormFields : public QWidget
{
    Q_OBJECT

public:
    // itemId: the id the photos are uploaded under.
    CatalogFormFields(
        ProviderContainer &container, const QString &itemId, bool createMode, QWidget *parent = nullptr);
    ~CatalogFormFields() override;

    CatalogFormValues values() const;
    // Shows the values in every control (no change is reported).
    void setValues(const CatalogFormValues &values);

    // Runs every field rule and the group check; true when all pass. The messages stand under
    // their fields until the next check; the first field in error is scrolled to and focused,
    // and "catalog-form-summary" under the submit button says how many need attention.
    bool validate();
    void setSaving(bool saving);

    QWidget *firstField() const;
    CatalogImageManager *imageManager() const { return m_images; }

Q_SIGNALS:
    // A control changed the values (a text typed, a choice picked, an editor reported).
    void changed();
    void submitRequested();
    // The photo manager's reports, for the unsaved uploads.
    void uploaded(lapidor::Json answer);
    void mediaRemoved(QString mediaId);

private:
    class Choice;

    FormTextField *addText(CatalogFormText field, const QString &key, const QString &label,
        const QString &hint, const QString &icon = QString());
    FormTextField *addNumber(CatalogFormText field, const QString &key, const QString &label,
        const QString &hint, const QString &suffix = QString());
    QWidget *row(std::initializer_list<QWidget *> widgets);
    QWidget *dimensionRow(const QString &label, CatalogFormText first, const QString &key);
    void showGroups();
    void showChoices();
    void edit(const std::function<void(CatalogFormValues &)> &change);

    ProviderContainer &m_container;
    CatalogFormValues m_values;
    FormValidation *m_validation;
    std::array<FormTextField *, catalogFormTextCount> m_texts {};
    FormTextArea *m_description = nullptr;
    Choice *m_group = nullptr;
    QProgressBar *m_groupsLoading = nullptr;
    ThemedLabel *m_groupsError = nullptr;
    Choice *m_unit = nullptr;
    Choice *m_material = nullptr;
    Choice *m_availability = nullptr;
    Switch *m_priceUnknown = nullptr;
    Switch *m_active = nullptr;
    QWidget *m_costPriceRow = nullptr;
    ComponentsEditor *m_components = nullptr;
    CatalogImageManager *m_images = nullptr;
    TagEditor *m_tags = nullptr;
    AttributesEditor *m_attributes = nullptr;
    MaterialNormsEditor *m_norms = nullptr;
    BusyButton *m_submit = nullptr;
    QList<std::pair<QString, QString>> m_groupChoices; // id, name
    bool m_showing = false;
};

} // namespace lapidor

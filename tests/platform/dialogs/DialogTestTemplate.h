/*
 * Gives dialog host tests one shared subject: a GtkBuilder dialog, a table of the kind expected
 * for its numbered controls, a builder that parses the dialog into an in-memory host, and a fixed
 * run of program changes. Tests compare the built host with the table, or apply the changes
 * through the DialogHost base, so that any host can be put through the same steps. The ids in the
 * XML, the table and the changes must stay in step.
 */
#pragma once

#include "platform/dialogs/DialogTemplate.h"
#include "platform/dialogs/MemoryDialogHost.h"

#include <gtest/gtest.h>

#include <memory>

// A dialog with one control of each kind, for the host tests: both hosts
// build it, and must agree on what it holds.
inline constexpr const char* TEST_TEMPLATE = R"(<?xml version="1.0" encoding="UTF-8"?>
<interface>
  <requires lib="gtk+" version="3.20"/>
  <object class="GtkAdjustment" id="volume">
    <property name="lower">0</property>
    <property name="upper">100</property>
    <property name="value">40</property>
    <property name="step-increment">1</property>
  </object>
  <object class="GtkWindow" id="500">
    <property name="title">Test &amp; dialog</property>
    <child>
      <object class="GtkBox">
        <property name="visible">True</property>
        <property name="orientation">vertical</property>
        <child>
          <object class="GtkLabel" id="10">
            <property name="visible">True</property>
            <property name="label">_Name:</property>
            <property name="use_underline">True</property>
          </object>
        </child>
        <child>
          <object class="GtkEntry" id="11">
            <property name="visible">True</property>
            <property name="can-focus">True</property>
            <property name="text">first</property>
          </object>
        </child>
        <child>
          <object class="GtkCheckButton" id="12">
            <property name="label">_Loud</property>
            <property name="use-underline">True</property>
            <property name="visible">True</property>
            <property name="active">True</property>
          </object>
        </child>
        <child>
          <object class="GtkFrame" id="20">
            <property name="visible">True</property>
            <property name="label">Mode &amp; more</property>
            <child>
              <object class="GtkBox">
                <property name="visible">True</property>
                <child>
                  <object class="GtkRadioButton" id="21">
                    <property name="label">one</property>
                    <property name="visible">True</property>
                  </object>
                </child>
                <child>
                  <object class="GtkRadioButton" id="22">
                    <property name="label">two</property>
                    <property name="visible">True</property>
                    <property name="group">21</property>
                    <property name="active">True</property>
                  </object>
                </child>
                <child>
                  <object class="GtkRadioButton" id="23">
                    <property name="label">three</property>
                    <property name="visible">True</property>
                    <property name="group">22</property>
                  </object>
                </child>
              </object>
            </child>
          </object>
        </child>
        <child>
          <object class="GtkFrame" id="30">
            <property name="visible">False</property>
            <child>
              <object class="GtkBox">
                <property name="visible">True</property>
                <child>
                  <object class="GtkRadioButton" id="31">
                    <property name="label">hidden a</property>
                    <property name="visible">True</property>
                  </object>
                </child>
                <child>
                  <object class="GtkRadioButton" id="32">
                    <property name="label">hidden b</property>
                    <property name="visible">True</property>
                    <property name="group">31</property>
                  </object>
                </child>
              </object>
            </child>
          </object>
        </child>
        <child>
          <object class="GtkComboBoxText" id="40">
            <property name="visible">True</property>
            <property name="can-focus">True</property>
            <property name="active">1</property>
            <items>
              <item>alpha</item>
              <item>beta</item>
              <item>gamma</item>
            </items>
          </object>
        </child>
        <child>
          <object class="GtkComboBoxText" id="41">
            <property name="visible">True</property>
            <property name="has-entry">True</property>
            <items>
              <item>scene.scr</item>
            </items>
            <child internal-child="entry">
              <object class="GtkEntry">
                <property name="can-focus">True</property>
              </object>
            </child>
          </object>
        </child>
        <child>
          <object class="GtkScale" id="50">
            <property name="visible">True</property>
            <property name="adjustment">volume</property>
          </object>
        </child>
        <child>
          <object class="GtkButton" id="60">
            <property name="label">Disabled</property>
            <property name="visible">True</property>
            <property name="sensitive">False</property>
          </object>
        </child>
        <child>
          <object class="GtkButton" id="1">
            <property name="label">_OK</property>
            <property name="use-underline">True</property>
            <property name="visible">True</property>
            <property name="can-focus">True</property>
            <property name="can-default">True</property>
            <property name="has-default">True</property>
          </object>
        </child>
        <child>
          <object class="GtkButton" id="2">
            <property name="label">_Cancel</property>
            <property name="use-underline">True</property>
            <property name="visible">True</property>
            <property name="can-focus">True</property>
          </object>
        </child>
      </object>
    </child>
  </object>
</interface>
)";

// Every addressable control of the template and its kind.
struct TestControl
{
    int id;
    // What itemKind must return for the id. A plain drop-down list (40) and a combo box with an
    // entry (41) count as the same kind.
    dialogs::ControlKind kind;
};
// Boxes without an id, the entry inside 41 and the adjustment have no row, since no number
// addresses them. A control added to the template needs a row here, or the kind check passes
// without looking at it.
inline constexpr TestControl TEST_CONTROLS[] = {
    {10, dialogs::ControlKind::Static},      {11, dialogs::ControlKind::Edit},
    {12, dialogs::ControlKind::CheckBox},    {20, dialogs::ControlKind::GroupBox},
    {21, dialogs::ControlKind::RadioButton}, {22, dialogs::ControlKind::RadioButton},
    {23, dialogs::ControlKind::RadioButton}, {30, dialogs::ControlKind::GroupBox},
    {31, dialogs::ControlKind::RadioButton}, {32, dialogs::ControlKind::RadioButton},
    {40, dialogs::ControlKind::ComboBox},    {41, dialogs::ControlKind::ComboBox},
    {50, dialogs::ControlKind::Slider},      {60, dialogs::ControlKind::PushButton},
    {1, dialogs::ControlKind::PushButton},   {2, dialogs::ControlKind::PushButton},
};

// The template as an in-memory dialog, with what the user does in it.
inline std::unique_ptr<dialogs::MemoryDialogHost> buildMemoryHost(dialogs::MemoryDialogHost::Script script = {})
{
    dialogs::TemplateDescription description;
    std::string error;
    // EXPECT is used because ASSERT returns without a value and cannot stand in a function that
    // returns a host. A failed parse is reported with its error text, and the host is still built
    // from what the description holds.
    EXPECT_TRUE(description.parse(TEST_TEMPLATE, &error)) << error;
    // The null pointer means that no other dialog lies under this one. With the default script no
    // user acts; the host can still be read and changed without being run.
    return std::make_unique<dialogs::MemoryDialogHost>(std::move(description), nullptr, std::move(script));
}

// The program changes every kind of control (including checking a hidden
// radio button and one of a group); the same on either host.
inline void makeProgramChanges(dialogs::DialogHost& h)
{
    // A single ampersand marks the next letter as the mnemonic and a doubled one stands for the
    // character itself, so this reads "Other & label" with the O marked.
    h.setItemText(10, "&Other && label");
    h.setItemText(11, "changed");
    // F6 and DF do not form UTF-8 here and are read as Windows-1252, becoming C3 B6 and C3 9F. The
    // literal is split because the hex escape would otherwise take in the e as another digit.
    h.setItemText(12, "Gr\xF6\xDF" "e");
    h.setItemText(20, "&Frame");
    // 22 starts checked and a group keeps one member checked, so this alone changes nothing;
    // checking 23 next is what moves the mark.
    h.setItemChecked(22, false);
    h.setItemChecked(23, true);
    h.setItemChecked(12, false);
    // Frame 30 is still hidden at this point; the check moves from 31 all the same.
    h.setItemChecked(32, true);
    // Emptied first, so the two new items get indexes 0 and 1 instead of 3 and 4.
    h.clearCombo(40);
    h.addComboString(40, "x");
    h.addComboString(40, "y");
    // Index 5 lies outside the two items and clears the selection; setting the text "y" next
    // selects index 1.
    h.setComboSelection(40, 5);
    h.setItemText(40, "y");
    // Selecting item 0 fills the entry with scene.scr. Setting the text afterwards replaces it and
    // drops the selection, so the box ends with "typed" and index -1.
    h.setComboSelection(41, 0);
    h.setItemText(41, "typed");
    // The new range pulls the position from 40 down to its upper end, 20; the 15 set next lies
    // inside and stays.
    h.setSliderRange(50, 10, 20);
    h.setSliderPos(50, 15);
    // 31 and 32 are marked visible themselves, so showing their frame brings them into view too.
    h.showItem(30, true);
    h.enableItem(60, true);
}


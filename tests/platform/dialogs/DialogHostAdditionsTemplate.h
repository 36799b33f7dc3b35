#pragma once

// A dialog with the controls the project front end adds: a link, a slider,
// a time picker and a multi-line edit box, for both hosts' tests.
inline constexpr const char* ADDITIONS_TEMPLATE = R"(<?xml version="1.0" encoding="UTF-8"?>
<interface>
  <requires lib="gtk+" version="3.20"/>
  <object class="GtkAdjustment" id="amount">
    <property name="lower">1</property>
    <property name="upper">100</property>
    <property name="value">5</property>
    <property name="step-increment">1</property>
  </object>
  <object class="GtkWindow" id="600">
    <property name="title">Additions</property>
    <child>
      <object class="GtkBox">
        <property name="visible">True</property>
        <property name="orientation">vertical</property>
        <child>
          <object class="GtkEventBox">
            <property name="visible">True</property>
            <child>
              <object class="GtkLabel" id="70">
                <property name="visible">True</property>
                <property name="label">example.org</property>
              </object>
            </child>
          </object>
        </child>
        <child>
          <object class="GtkLabel" id="71">
            <property name="visible">True</property>
            <property name="label">plain</property>
          </object>
        </child>
        <child>
          <object class="GtkScale" id="72">
            <property name="visible">True</property>
            <property name="adjustment">amount</property>
          </object>
        </child>
        <child>
          <object class="GtkBox" id="73">
            <property name="visible">True</property>
            <property name="name">time-picker</property>
          </object>
        </child>
        <child>
          <object class="GtkTextView" id="74">
            <property name="visible">True</property>
          </object>
        </child>
        <child>
          <object class="GtkButton" id="1">
            <property name="visible">True</property>
            <property name="label">OK</property>
          </object>
        </child>
      </object>
    </child>
  </object>
</interface>
)";

#!/usr/bin/env bash
# Builds the sample decks shipped in Samples/ from flat OpenDocument sources written here, with
# LibreOffice Impress headless: three small .pptx files whose text sits in placeholders, text boxes
# and shapes placed directly on the slides. Run again after changing a source; the output replaces
# the decks in Samples/.
set -euo pipefail
cd "$(dirname "$0")/.."

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
profile="file://$work/profile"

# header STYLE-NAME: the common start of a flat presentation with a 28 x 15.75 cm (16:9) page.
header() {
    cat <<'XML'
<?xml version="1.0" encoding="UTF-8"?>
<office:document xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0"
    xmlns:style="urn:oasis:names:tc:opendocument:xmlns:style:1.0"
    xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0"
    xmlns:draw="urn:oasis:names:tc:opendocument:xmlns:drawing:1.0"
    xmlns:fo="urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0"
    xmlns:svg="urn:oasis:names:tc:opendocument:xmlns:svg-compatible:1.0"
    xmlns:presentation="urn:oasis:names:tc:opendocument:xmlns:presentation:1.0"
    office:version="1.3" office:mimetype="application/vnd.oasis.opendocument.presentation">
  <office:styles>
    <style:style style:name="standard" style:family="graphic">
      <style:graphic-properties draw:stroke="none" draw:fill="none"/>
      <style:text-properties fo:font-family="Liberation Sans" fo:font-size="20pt" fo:color="#1f2d3d"/>
    </style:style>
  </office:styles>
  <office:automatic-styles>
    <style:page-layout style:name="PM1">
      <style:page-layout-properties fo:page-width="28cm" fo:page-height="15.75cm" style:print-orientation="landscape"/>
    </style:page-layout>
    <style:style style:name="title" style:family="presentation">
      <style:text-properties fo:font-size="36pt" fo:font-weight="bold" fo:color="#17365d"/>
    </style:style>
    <style:style style:name="body" style:family="presentation">
      <style:text-properties fo:font-size="22pt"/>
    </style:style>
    <style:style style:name="box" style:family="graphic" style:parent-style-name="standard">
      <style:graphic-properties draw:fill="solid" draw:fill-color="#dbe8f5" draw:stroke="solid"
          svg:stroke-color="#4f81bd" draw:textarea-vertical-align="middle"
          draw:textarea-horizontal-align="justify" draw:auto-grow-width="false" draw:auto-grow-height="false"
          fo:wrap-option="wrap" fo:padding="0.3cm"/>
      <style:text-properties fo:font-size="18pt"/>
    </style:style>
    <style:style style:name="note" style:family="graphic" style:parent-style-name="standard">
      <style:text-properties fo:font-size="16pt" fo:font-style="italic" fo:color="#7f3f00"/>
    </style:style>
  </office:automatic-styles>
  <office:master-styles>
    <style:master-page style:name="Plain" style:page-layout-name="PM1"/>
  </office:master-styles>
  <office:body>
    <office:presentation>
XML
}

footer() {
    cat <<'XML'
    </office:presentation>
  </office:body>
</office:document>
XML
}

# slide NAME TITLE: opens a slide with a title placeholder.
slide() {
    cat <<XML
      <draw:page draw:name="$1" draw:master-page-name="Plain">
        <draw:frame presentation:style-name="title" presentation:class="title" svg:x="1.5cm" svg:y="0.8cm" svg:width="25cm" svg:height="2.6cm">
          <draw:text-box><text:p>$2</text:p></draw:text-box>
        </draw:frame>
XML
}

# bullets LINE...: a body placeholder with one bullet per argument.
bullets() {
    echo '        <draw:frame presentation:style-name="body" presentation:class="outline" svg:x="1.5cm" svg:y="4cm" svg:width="25cm" svg:height="9cm">'
    echo '          <draw:text-box><text:list>'
    for line in "$@"; do
        echo "            <text:list-item><text:p>$line</text:p></text:list-item>"
    done
    echo '          </text:list></draw:text-box>'
    echo '        </draw:frame>'
}

# textbox X Y W H TEXT: a plain text box.
textbox() {
    cat <<XML
        <draw:frame draw:style-name="note" svg:x="$1" svg:y="$2" svg:width="$3" svg:height="$4">
          <draw:text-box><text:p>$5</text:p></draw:text-box>
        </draw:frame>
XML
}

# shape X Y W H TEXT: a filled rectangle that carries text.
shape() {
    cat <<XML
        <draw:custom-shape draw:style-name="box" svg:x="$1" svg:y="$2" svg:width="$3" svg:height="$4">
          <text:p>$5</text:p>
          <draw:enhanced-geometry svg:viewBox="0 0 21600 21600" draw:type="rectangle"
              draw:enhanced-path="M 0 0 L 21600 0 21600 21600 0 21600 0 0 Z N"/>
        </draw:custom-shape>
XML
}

end_slide() { echo '      </draw:page>'; }

{
    header
    slide Welcome "Welcome to the Garden Club"
    bullets "Meetings every second Tuesday" "Seed exchange in the greenhouse" "Everyone is welcome, beginners especially"
    textbox 1.5cm 13.4cm 25cm 1.4cm "Refreshments are served after each meeting."
    end_slide
    footer
} >"$work/Garden Club.fodp"

{
    header
    slide Overview "Quarterly Review"
    bullets "Revenue grew eleven percent over the previous quarter" "Three new retail partners joined" "Customer service response time fell to eighteen hours"
    end_slide
    slide Regions "Results by Region"
    shape 1.5cm 4.5cm 7.5cm 4cm "North: steady sales"
    shape 10.2cm 4.5cm 7.5cm 4cm "East: record deliveries"
    shape 18.9cm 4.5cm 7.5cm 4cm "West: new stores opened"
    textbox 1.5cm 10cm 25cm 1.5cm "Figures are preliminary and exclude returns."
    end_slide
    slide Plans "Next Steps"
    bullets "Extend the delivery network to three more cities" "Refresh the product catalogue before the spring season" "Review supplier agreements in September"
    end_slide
    slide Close "Questions and Feedback"
    textbox 1.5cm 5cm 25cm 2cm "Please send your comments to the planning team."
    end_slide
    footer
} >"$work/Quarterly Review.fodp"

{
    header
    slide Recipe "Lemon Tea Cake"
    shape 1.5cm 4cm 11cm 8cm "Ingredients: three eggs, sugar, butter, flour and the zest of one lemon"
    textbox 14cm 4cm 12.5cm 8cm "Preheat the oven, beat the eggs with the sugar, fold in the flour and bake for forty minutes."
    end_slide
    slide Serving "Serving Suggestions"
    bullets "Serve with fresh berries" "Keeps three days in a sealed tin" "Freezes well for later"
    end_slide
    footer
} >"$work/Recipe Cards.fodp"

mkdir -p Samples
for src in "$work"/*.fodp; do
    soffice --headless "-env:UserInstallation=$profile" --convert-to pptx --outdir "$work/out" "$src" >/dev/null
done
for deck in "$work"/out/*.pptx; do
    cp "$deck" "Samples/$(basename "$deck")"
    echo "Samples/$(basename "$deck"): $(stat -c %s "$deck") bytes"
done
